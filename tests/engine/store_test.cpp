/*
 * Each test gets its own configuration root and drives the preference and mark functions through
 * real files. The fixture points XDG_CONFIG_HOME at a temporary directory, put plants a document
 * byte for byte, and text reads back what a save left. The tests then compare the two ways of
 * failing: unreadable preferences give an error, unreadable marks give an empty set.
 */
#include "src/engine/store.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/src/files.hpp"
#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"

namespace zarno::store {
namespace {

namespace fs = std::filesystem;

// The documents in a configuration root of their own.
class StoreTest : public testing::Test {
 protected:
  StoreTest() {
    ::setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
    // The stream in put creates no directories, so the folder must exist before a test plants a
    // file.
    fs::create_directories(folder());
  }
  ~StoreTest() override { ::unsetenv("XDG_CONFIG_HOME"); }

  fs::path folder() const { return dir_ / "com.bostrel.zarno"; }
  void put(std::string_view name, std::string_view text) const {
    // The temporary stream closes at the end of the statement, so the text is written before the
    // next load. Opening it truncates, so each case replaces the one before.
    std::ofstream(folder() / name, std::ios::binary) << text;
  }
  std::string text(std::string_view name) const {
    return files::read(folder() / name).value_or("");
  }

  TempDir dir_;
};

TEST_F(StoreTest, WithoutAFileThePreferencesAreTheDefaultsWithTheDesktopsClock) {
  EXPECT_EQ(must(load(time::Clock::h24)), (Prefs{.scheme = Scheme::system,
                                                 .look = Look::zarno,
                                                 .clock = time::Clock::h24,
                                                 .split_fraction = 0.3}));
  EXPECT_EQ(must(load(time::Clock::h12)).clock, time::Clock::h12);
  EXPECT_FALSE(fs::exists(folder() / "prefs.json"));
}

TEST_F(StoreTest, SavingWritesOneCompactEnvelopeInFieldOrder) {
  must(save({.scheme = Scheme::dark,
             .look = Look::native,
             .clock = time::Clock::h12,
             .split_fraction = 0.25}));
  EXPECT_EQ(text("prefs.json"),
            R"({"version":1,"payload":{"scheme":"dark","look":"native","clock":"12h",)"
            R"("split_fraction":0.25}})");
  EXPECT_EQ(must(load(time::Clock::h24)).scheme, Scheme::dark);
}

// Each case breaks one thing: a field left out, another version, an unknown scheme name, and
// 65,537 bytes, which is 64 KiB and one more.
TEST_F(StoreTest, AStoredFileThatDoesNotReadIsAnError) {
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {R"({"version":1,"payload":{"scheme":"light","look":"zarno","clock":"24h"}})",
       "missing field"},
      {R"({"version":2,"payload":{}})", "UnsupportedDocumentVersion"},
      {R"({"version":1,"payload":{"scheme":"blue","look":"zarno","clock":"24h",)"
       R"("split_fraction":0.3}})",
       "blue"},
      {std::string(65'537, ' '), "StreamTooLong"},
  };
  for (const auto& [stored, error] : cases) {
    put("prefs.json", stored);
    const auto text = must_fail(load(time::Clock::h24)).text();
    EXPECT_NE(text.find(error), std::string::npos) << text;
  }
}

TEST_F(StoreTest, UnknownKeysAndIntegerFractionsRead) {
  put("prefs.json", R"({"version":1,"payload":{"scheme":"light","look":"zarno","clock":"24h",)"
                    R"("split_fraction":1,"extra":true}})");
  EXPECT_EQ(must(load(time::Clock::h12)).split_fraction, 1.0);
}

TEST_F(StoreTest, MarksThatDoNotReadAreEmpty) {
  must(save_marks({.views = {{mark_key("w1", "inbox"), 1700000000}}}));
  EXPECT_EQ(load_marks().views.at("w1/inbox"), 1700000000);
  // The value is text where a number belongs. The mark saved above is replaced, so an empty result
  // shows that nothing of it lingers.
  put("shown-marks.json", R"({"version":1,"payload":{"views":{"w1/inbox":"soon"}}})");
  EXPECT_TRUE(load_marks().views.empty());
}

}  // namespace
}  // namespace zarno::store
