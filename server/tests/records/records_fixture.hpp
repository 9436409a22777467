#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "server/src/bucket/bucket.hpp"

namespace zarno::server::testing {

// A received message of account "a" from `from`, in the conversation keyed `thread`.
NormalizedMessage mail(std::string id, std::string from, std::string thread, std::int64_t date,
                       std::string subject = "Hello");

// A fresh bucket file for each test, with helpers to store mail and read rows back.
class RecordsTest : public ::testing::Test {
 protected:
  std::string path() const { return (dir_ / "bucket.db").string(); }

  void store(const NormalizedMessage& message) { must(bucket_.upsert_pulled(message)); }

  // The first column of every row as text, in the statement's order.
  std::vector<std::string> rows(std::string_view sql) {
    return must(bucket_.connection().query<std::string>(sql));
  }
  std::int64_t number(std::string_view sql) {
    return must(bucket_.connection().one<std::int64_t>(sql));
  }

  TempDir dir_;
  Bucket bucket_ = must(Bucket::open(path(), "key"));
};

}  // namespace zarno::server::testing
