#pragma once

#include <string>

#include <gtest/gtest.h>

#include "platform/src/sqlite/connection.hpp"
#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"

namespace platform::sqlite {

// A test with a connection on a new database file of its own.
class Database : public testing::Test {
 protected:
  std::string path(std::string_view name = "test.db") const { return dir_ / name; }
  Connection open(const Options& options = {}) const {
    return must(Connection::open(path(), options));
  }

  TempDir dir_;
  Connection db = open();
};

}  // namespace platform::sqlite
