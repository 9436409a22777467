/*
 * Tests the stored sign-in across session.json, the signed-out marker beside it and the store's
 * memory with its generation count and subscribers. Each test gets a fresh folder, and the
 * fixture's open() builds a new DeviceSession from the file. Comparing an existing store with a
 * newly opened one therefore tells what is held in memory from what reached the disk.
 */
#include "server/src/session/device_session.hpp"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/src/files.hpp"
#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"

namespace zarno::server {
namespace {

Session session(std::string access = "acc") {
  return {.url = "https://zarno.test",
          .issuer = "https://id.test",
          .client_id = "desk",
          .access = std::move(access),
          .refresh = "ref",
          .expires = 1'700'000'000'000};
}

class DeviceSessionTest : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return dir_ / "session.json"; }
  std::filesystem::path marker() const { return dir_ / "signed-out"; }
  void write_file(std::string_view text) { std::ofstream(file()) << text; }
  std::string file_text() const { return must(files::read(file())); }
  std::shared_ptr<DeviceSession> open() { return must(DeviceSession::open(file())); }

  TempDir dir_;
};

TEST_F(DeviceSessionTest, OpensWhatReadsAsASessionAndNothingElse) {
  write_file(R"({"extra":1,"url":"https://zarno.test","issuer":"https://id.test",)"
             R"("clientId":"desk","access":"acc","refresh":"ref","expires":1700000000000})");
  EXPECT_EQ(open()->current(), session());

  write_file(R"({"url":"u","issuer":"i","clientId":"c","access":"a","expires":5})");
  EXPECT_EQ(open()->current()->refresh, std::nullopt);

  // Empty text, truncated JSON and a fractional expiry all open as no session, and the file must
  // keep its text: opening does not rewrite or delete what it cannot read.
  for (auto text : {"", R"({"url":"u")",
                    R"({"url":"u","issuer":"i","clientId":"c",)"
                    R"("access":"a","expires":5.5})"}) {
    write_file(text);
    EXPECT_EQ(open()->current(), std::nullopt) << text;
    EXPECT_EQ(file_text(), text);
  }
  std::filesystem::remove(file());
  EXPECT_EQ(open()->current(), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(file()));

  // A directory at the path cannot be read as a file, which is an error for the caller, unlike the
  // missing file above, which simply means signed out.
  std::filesystem::create_directory(file());
  EXPECT_EQ(must_fail(DeviceSession::open(file())).text(), "read the stored sign-in");
}

TEST_F(DeviceSessionTest, StoringWritesOneCompactOwnerOnlyFileAndClearsTheMarker) {
  // Starting from a 0644 file and an existing marker shows that storing replaces the mode and
  // removes the marker, which a fresh folder would not show.
  write_file("old");
  std::filesystem::permissions(file(), std::filesystem::perms(0644));
  std::ofstream(marker()).flush();
  auto store = open();
  EXPECT_TRUE(store->signed_out());

  auto without_refresh = session();
  without_refresh.refresh.reset();
  must(store->set(without_refresh));
  EXPECT_EQ(file_text(),
            R"({"url":"https://zarno.test","issuer":"https://id.test","clientId":"desk",)"
            R"("access":"acc","refresh":null,"expires":1700000000000})");
  struct stat info{};
  ASSERT_EQ(::stat(file().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_FALSE(store->signed_out());
  EXPECT_EQ(open()->current(), without_refresh);
}

TEST_F(DeviceSessionTest, EndingAHeldSessionLeavesTheMarkerAndCountsIt) {
  auto store = open();
  must(store->set(session()));
  // Subscribing after the first set means that has_changed() can only report the clearing that
  // follows.
  auto receiver = store->subscribe();
  must(store->set(std::nullopt));
  EXPECT_TRUE(receiver.has_changed());
  EXPECT_FALSE(std::filesystem::exists(file()));
  EXPECT_EQ(must(files::read(marker())), "");
  EXPECT_EQ(store->generation(), 1u);
  EXPECT_TRUE(store->signed_out());
}

TEST_F(DeviceSessionTest, ClearingWithoutASessionRemovesAStrayFileOnly) {
  auto store = open();
  // The stray file appears after opening, so the store holds no session in memory. Clearing still
  // deletes the file and tells subscribers, but as nothing was signed out there is no marker and
  // the generation stays 0.
  write_file("stray");
  auto receiver = store->subscribe();
  must(store->set(std::nullopt));
  EXPECT_TRUE(receiver.has_changed());
  EXPECT_FALSE(std::filesystem::exists(file()));
  EXPECT_FALSE(store->signed_out());
  EXPECT_EQ(store->generation(), 0u);
}

TEST_F(DeviceSessionTest, ReplaceChangesOnlyTheExpectedSession) {
  auto store = open();
  must(store->set(session()));
  auto other = session();
  // One millisecond of expiry is enough to make it another session. The replace then returns
  // success and leaves the current session alone, so a caller cannot tell from the result whether
  // it took effect.
  other.expires += 1;
  must(store->replace(session("new"), other));
  EXPECT_EQ(store->current(), session());

  must(store->replace(std::nullopt, session()));
  EXPECT_EQ(store->current(), std::nullopt);
  EXPECT_TRUE(store->signed_out());
  EXPECT_EQ(store->generation(), 1u);
}

TEST_F(DeviceSessionTest, AFailedWriteKeepsTheStoredSignInAndChangesNothing) {
  auto store = open();
  must(store->set(session()));
  const auto before = file_text();
  // The new text cannot be written beside the file, so the file must stay whole.
  std::filesystem::create_directory(dir_ / "session.json.tmp");
  auto receiver = store->subscribe();

  EXPECT_EQ(must_fail(store->set(session("new"))).text(), "store the sign-in");
  EXPECT_EQ(file_text(), before);
  EXPECT_EQ(store->current(), session());
  EXPECT_FALSE(receiver.has_changed());
  EXPECT_EQ(open()->current(), session());
}

}  // namespace
}  // namespace zarno::server
