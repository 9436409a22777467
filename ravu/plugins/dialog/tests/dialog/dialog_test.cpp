#include <filesystem>
#include <format>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "platform/src/async/runtime.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "ravu/core/runtime/child_process.hpp"
#include "ravu/core/runtime/context.hpp"
#include "ravu/core/security/security_manager.hpp"
#include "ravu/core/tests/host/fixture.hpp"
#include "ravu/plugins/dialog/src/dialog_plugin.hpp"
#include "ravu/plugins/testing/support/fake_program.hpp"

namespace ravu::plugins::dialog {
namespace {

namespace async = platform::async;
using security::DialogFileAccess;
using Calls = std::vector<std::vector<std::string>>;

constexpr std::string_view open_shape =
    "Invalid arguments: expected { title?: string | null; directory?: boolean | null; multiple?: "
    "boolean | null; source?: \"files\" | \"photos\" | \"camera\" | null }";
constexpr std::string_view message_shape =
    "Invalid arguments: expected { title?: string | null; message: string; kind?: string | null }";

// Runs the plug-in's commands for the page of window "main", with zenity faked.
struct Dialogs : ::testing::Test {
  async::Runtime tasks{{.name = "test", .threads = 2}};
  testing::FakeProgram zenity{"zenity"};
  platform::TempDir files;
  std::shared_ptr<security::SecurityManager> security =
      std::make_shared<security::SecurityManager>();
  owner::WindowOwner page{.label = "main", .generation = 1};
  // The host of the calling window, when it has one.
  std::shared_ptr<runtime::WindowHost> window;

  runtime::CommandResult call(std::string_view name, std::string_view arguments = "null") {
    for (auto& descriptor : DialogPlugin().async_commands()) {
      if (descriptor.name != name) continue;
      runtime::RequestContext caller;
      caller.security = {page, security};
      caller.window_host = window;
      return tasks.block_on(runtime::request_context.with(
          std::move(caller), (*descriptor.handler)(json::parse(arguments).value())));
    }
    throw std::logic_error("no such command");
  }

  bool may(DialogFileAccess access, const std::filesystem::path& path) {
    return security->validate_fs_file_access(page, access, path.string(), path.string());
  }
  std::filesystem::path file(std::string_view name) {
    std::ofstream(files / std::string(name)) << "x";
    return files / std::string(name);
  }
};

TEST_F(Dialogs, TheChosenFileAndOnlyThatBecomesReadable) {
  const auto chosen = file("chosen.txt");
  const auto other = file("other.txt");
  zenity.set_output(chosen.string() + "\r\n");
  EXPECT_EQ(call("dialog:open").value(), json::Value(chosen.string()));
  EXPECT_EQ(zenity.calls(), (Calls{{"--file-selection", "--title=Open"}}));
  EXPECT_TRUE(may(DialogFileAccess::read, chosen));
  EXPECT_FALSE(may(DialogFileAccess::write, chosen));
  EXPECT_FALSE(may(DialogFileAccess::read, other));
  EXPECT_FALSE(
      security->validate_fs_file_access(owner::WindowOwner{.label = "main", .generation = 2},
                                        DialogFileAccess::read, chosen.string(), chosen.string()));
}

TEST_F(Dialogs, SeveralFilesComeAsAnArrayAndCancellingAsNull) {
  const auto one = file("one");
  zenity.set_output(one.string() + "\n");
  EXPECT_EQ(json::write(call("dialog:open", R"({"multiple":true,"title":"Pick"})").value()),
            json::write(json::Array{json::String(one.string())}));
  EXPECT_EQ(zenity.calls().at(0), (std::vector<std::string>{"--file-selection", "--multiple",
                                                            "--separator=\n", "--title=Pick"}));
  zenity.set_exit_code(1);
  EXPECT_EQ(call("dialog:open", R"({"multiple":true})").value(), nullptr);
}

TEST_F(Dialogs, ASaveGrantsWritingEvenBeforeTheFileExists) {
  const auto target = files / "new.txt";
  zenity.set_output(target.string() + "\n");
  EXPECT_EQ(call("dialog:save", R"({"defaultPath":"draft.txt"})").value(),
            json::Value(target.string()));
  EXPECT_EQ(zenity.calls(),
            (Calls{{"--file-selection", "--save", "--title=Save", "--filename=draft.txt"}}));
  EXPECT_TRUE(may(DialogFileAccess::write, target));
  EXPECT_FALSE(may(DialogFileAccess::read, target));
}

TEST_F(Dialogs, PathsThatDoNotResolveGrantNothing) {
  const auto good = file("good");
  for (const auto& picked : {std::string("relative/name"), files.path().string() + "/x/../good"}) {
    zenity.set_output(good.string() + "\n" + picked + "\n");
    EXPECT_EQ(call("dialog:open", R"({"multiple":true})").error(),
              "Cannot resolve dialog file selection");
  }
  EXPECT_FALSE(may(DialogFileAccess::read, good));
}

TEST_F(Dialogs, MalformedArgumentsAreRefusedBeforeAnyDialog) {
  struct Case {
    std::string_view command, arguments, error;
  };
  const Case cases[] = {
      {"dialog:open", R"({"directory":true,"multiple":true})", open_shape},
      {"dialog:open", R"({"source":"camera"})",
       R"(dialog:open source "camera" is only available on iOS)"},
      {"dialog:open", R"({"source":"scanner"})", open_shape},
      {"dialog:open", R"({"title":5})", open_shape},
      {"dialog:open", R"([])", open_shape},
      {"dialog:save", R"({"defaultPath":1})",
       "Invalid arguments: expected { title?: string | null; defaultPath?: string | null }"},
      {"dialog:message", R"({"title":"t"})", message_shape},
      {"dialog:ask", R"({"message":"m","kind":3})", message_shape},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call(c.command, c.arguments).error(), c.error) << c.arguments;
  }
  EXPECT_TRUE(zenity.calls().empty());
}

TEST_F(Dialogs, MessagesAndQuestions) {
  EXPECT_EQ(call("dialog:message", R"({"message":"Saved","kind":"warning"})").value(), nullptr);
  EXPECT_EQ(call("dialog:message", R"({"message":"Hi","kind":"other","title":"T"})").value(),
            nullptr);
  EXPECT_EQ(call("dialog:confirm", R"({"message":"Sure?"})").value(), true);
  zenity.set_exit_code(1);
  EXPECT_EQ(call("dialog:ask", R"({"message":"Sure?"})").value(), false);
  EXPECT_EQ(call("dialog:message", R"({"message":"Closed"})").value(), nullptr);
  EXPECT_EQ(zenity.calls(), (Calls{{"--warning", "--title=Message", "--text=Saved"},
                                   {"--info", "--title=T", "--text=Hi"},
                                   {"--question", "--title=Confirm", "--text=Sure?"},
                                   {"--question", "--title=Confirm", "--text=Sure?"},
                                   {"--info", "--title=Message", "--text=Closed"}}));
  setenv("PATH", "/nonexistent", 1);
  EXPECT_EQ(call("dialog:message", R"({"message":"m"})").error(), "Failed to show dialog");
  EXPECT_EQ(call("dialog:ask", R"({"message":"m"})").value(), false);
  EXPECT_EQ(call("dialog:open").error(),
            "Failed to spawn dialog process: No such file or directory (os error 2)");
}

TEST_F(Dialogs, OutputIsBoundedAndMustBeText) {
  zenity.set_output(std::string(1'048'576, 'a'));
  EXPECT_EQ(call("dialog:open", R"({"directory":true})").value(),
            json::Value(std::string(1048576, 'a')));
  zenity.set_output(std::string(1'048'577, 'a'));
  EXPECT_EQ(call("dialog:open", R"({"directory":true})").error(),
            "Failed to spawn dialog process: output exceeded 1 MiB");
  zenity.set_output("caf\xE9\n");
  EXPECT_EQ(call("dialog:open", R"({"directory":true})").error(),
            "Dialog output is not valid UTF-8");
}

TEST(DialogSignals, AKilledDialogIsAFailure) {
  testing::FakeProgram zenity("zenity", "kill -9 $$");
  const auto result = ravu::plugins::dialog::message(json::parse(R"({"message":"m"})").value());
  EXPECT_EQ(result.error(), "Failed to show dialog");
  EXPECT_EQ(open(json::Value(nullptr)).error(), "Dialog process terminated abnormally");
}

// A dialog that its window ended, closing first while it was open, was dismissed: nothing was
// chosen and nothing failed. The same signal from anywhere else is a failure.
TEST_F(Dialogs, OnlyTheWindowsEndingDismissesADialog) {
  // A window that closes while its dialog stands: it ends the dialog as soon as it adopts it.
  struct ClosingWindow : host::testing::FakeWindowHost {
    void adopt_child_window(std::shared_ptr<process::Child> child) override { child->end(); }
  };
  {
    // Had it not been ended, it would answer after a while.
    testing::FakeProgram waiting_zenity("zenity", "sleep 5 >/dev/null 2>&1");
    waiting_zenity.set_output("/tmp/chosen\n");
    window = std::make_shared<ClosingWindow>();
    EXPECT_EQ(call("dialog:open", R"({"multiple":true})").value(), nullptr);
    EXPECT_EQ(call("dialog:save").value(), nullptr);
  }
  testing::FakeProgram ended_elsewhere("zenity", "kill -TERM $$");
  window = std::make_shared<host::testing::FakeWindowHost>();
  EXPECT_EQ(call("dialog:open").error(), "Dialog process terminated abnormally");
  EXPECT_EQ(call("dialog:save").error(), "Dialog process terminated abnormally");
  window = nullptr;
  EXPECT_EQ(call("dialog:open").error(), "Dialog process terminated abnormally");
}

// A dialog shows the colour scheme of the window it belongs to: the program's own light or dark,
// and the desktop's when the window follows the desktop or there is no window.
TEST_F(Dialogs, ADialogTakesTheSchemeOfItsWindow) {
  const auto told = files / "scheme";
  testing::FakeProgram telling_zenity(
      "zenity", std::format("echo \"${{ADW_DEBUG_COLOR_SCHEME-desktop}}\" > '{}'", told.string()));
  const auto scheme_of = [&](std::string_view command) {
    EXPECT_TRUE(call(command, R"({"message":"m"})")) << command;
    std::ifstream in(told);
    std::string word;
    in >> word;
    return word;
  };
  const struct {
    std::optional<runtime::Theme> theme;
    std::string_view scheme;
  } rows[] = {
      {runtime::Theme::dark, "prefer-dark"},
      {runtime::Theme::light, "prefer-light"},
      {runtime::Theme::system, "desktop"},
      {std::nullopt, "desktop"},
  };
  for (const auto& row : rows) {
    auto host = std::make_shared<host::testing::FakeWindowHost>();
    if (row.theme) host->theme = *row.theme;
    window = row.theme ? host : nullptr;
    for (const auto* command : {"dialog:open", "dialog:ask"}) {
      EXPECT_EQ(scheme_of(command), row.scheme) << command;
    }
  }
}

TEST_F(Dialogs, AnOpenDialogHoldsNoWorker) {
  testing::FakeProgram waiting_zenity(
      "zenity", std::format("while [ ! -e '{}/release' ]; do sleep 0.01; done; exit 1",
                            files.path().string()));
  std::vector<async::JoinHandle<runtime::CommandResult>> open;
  for (int i = 0; i < 3; ++i) {
    for (auto& descriptor : DialogPlugin().async_commands()) {
      if (descriptor.name != "dialog:open") continue;
      runtime::RequestContext caller;
      caller.security = {page, security};
      open.push_back(tasks.spawn(
          runtime::request_context.with(std::move(caller), (*descriptor.handler)(nullptr))));
    }
  }
  ASSERT_EQ(open.size(), 3u);
  // Both workers are free for other commands while three dialogs wait for the user.
  EXPECT_EQ(tasks.block_on([]() -> async::Task<int> { co_return 7; }()), 7);
  std::ofstream(files / "release") << "";
  for (auto& handle : open) EXPECT_EQ(tasks.block_on(handle.join()).value(), nullptr);
}

}  // namespace
}  // namespace ravu::plugins::dialog
