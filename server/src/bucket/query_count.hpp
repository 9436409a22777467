#pragma once

#include <cstdint>

#include "model/src/sql_query.hpp"
#include "platform/src/error.hpp"
#include "platform/src/sqlite/connection.hpp"

namespace zarno::server::bucket {

// Runs a counting statement and gives the integer of its first row; no row counts 0. Runs on the
// caller's connection and thread.
Result<std::int64_t> query_count(sqlite::Connection& db, model::SqlQuery query);

}  // namespace zarno::server::bucket
