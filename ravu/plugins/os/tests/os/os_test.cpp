#include <cstdlib>

#include <gtest/gtest.h>

#include "ravu/plugins/os/src/os_plugin.hpp"
#include "ravu/plugins/testing/support/fake_program.hpp"

namespace ravu::plugins::os {
namespace {

TEST(OsInfo, ReadsTheFirstPrettyNameLine) {
  struct Case {
    std::string_view text;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"NAME=x\nPRETTY_NAME=\"Debian GNU/Linux 13\"\nPRETTY_NAME=later\n", "Debian GNU/Linux 13"},
      {"PRETTY_NAME='quoted'\r\n", "'quoted'"},
      {"PRETTY_NAME=\"\"\"many\"\"", "many"},
      {" PRETTY_NAME=indented\npretty_name=lower\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(pretty_name(c.text), c.name) << c.text;
}

TEST(OsInfo, LocaleAndTempdirFallBackAsDocumented) {
  setenv("LC_ALL", "", 1);
  setenv("LANG", "de_DE.UTF-8", 1);
  EXPECT_EQ(locale(), "");
  unsetenv("LC_ALL");
  EXPECT_EQ(locale(), "de_DE.UTF-8");
  unsetenv("LANG");
  EXPECT_EQ(locale(), "en_US");

  for (auto [value, expected] :
       {std::pair{"relative/dir", "/tmp"}, {"", "/tmp"}, {"/no/such/dir", "/no/such/dir"}}) {
    setenv("TMPDIR", value, 1);
    EXPECT_EQ(tempdir(), expected) << value;
  }
}

TEST(OsInfo, HostnameComesFromUname) {
  testing::FakeProgram uname("uname");
  uname.set_output("  desk-7\n");
  EXPECT_EQ(hostname().value(), "desk-7");
  EXPECT_EQ(uname.calls(), (std::vector<std::vector<std::string>>{{"-n"}}));
  uname.set_exit_code(1);
  EXPECT_EQ(hostname().value(), "unknown");
  setenv("PATH", "/nonexistent", 1);
  EXPECT_EQ(hostname().error(), "Failed to spawn uname: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace ravu::plugins::os
