#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "server/src/bucket/bucket.hpp"

namespace zarno::server::testing {

// A bucket file of its own for each test, with shortcuts for writing the rows that queued
// actions and provider writes work on.
class ActionTest : public ::testing::Test {
 protected:
  // A received message of account "a" in the thread, keyed to it, dated `date`, with its tags.
  void add_message(std::string_view id, std::string_view thread, std::string_view from,
                   std::int64_t date,
                   std::vector<std::string> tags = {"folder:INBOX", "role:inbox"},
                   std::optional<provider::ProviderRef> handle = std::nullopt);

  // Runs statements that need no parameters.
  void sql(std::string_view script);

  // The first column of every row, as text.
  std::vector<std::string> texts(std::string_view query);

  // How the thread's messages stand, one line per message in id order: the id, "seen" or
  // "unseen", the sorted tags but the thread and direction tags (pins shown as "pin/<source>"),
  // then the thread's note, name and state when it has them.
  std::vector<std::string> shown(std::string_view thread);

  // Opens the bucket file again, as a new operation would.
  void reopen();

  TempDir dir_;
  Bucket bucket_ = must(Bucket::open((dir_ / "bucket.db").string(), "key"));
};

}  // namespace zarno::server::testing
