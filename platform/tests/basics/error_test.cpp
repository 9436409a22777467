/*
 * Checks that context added to an error becomes its text while the cause and its kind stay
 * reachable, and that quoting makes unreadable bytes visible.
 */
#include "platform/src/error.hpp"

#include <cerrno>
#include <memory>

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"

namespace platform {
namespace {

// The value of third is 2, the same number as ENOENT.
enum class OtherKind { first, second, third };

TEST(Error, ContextKeepsTheCausesAndTheKind) {
  auto open = [](bool exists) -> Result<std::unique_ptr<int>> {
    if (!exists) return fail(os_error(ENOENT));
    return std::make_unique<int>(7);
  };
  auto load = [&](bool exists) -> Result<int> { return *TRY(context(open(exists), "loading")); };

  EXPECT_EQ(must(load(true)), 7);
  const Error error = must_fail(load(false));
  EXPECT_EQ(std::format("{}", error), "loading");
  EXPECT_EQ(error.full(), "loading: No such file or directory (os error 2)");
  EXPECT_TRUE(error.is(std::errc::no_such_file_or_directory));
  EXPECT_FALSE(error.is(OtherKind::third)) << "the same number in another enumeration";
}

TEST(Quoted, EscapesWhatCannotBeRead) {
  using namespace std::string_literals;
  // Valid UTF-8 stays as it is; the stray byte FF is escaped as a byte.
  EXPECT_EQ(quoted("é \"a\"\\\n\0\x1b\xff"s), R"("é \"a\"\\\n\0\u{1b}\xFF")");
}

}  // namespace
}  // namespace platform
