#pragma once

#include <vector>

#include "model/src/sql_query.hpp"
#include "model/src/workflow.hpp"
#include "platform/src/error.hpp"
#include "platform/src/sqlite/connection.hpp"

// The end of every write: the membership refresh, the commit and the wake-up. These run on the
// writer's connection and thread.
namespace zarno::server::bucket {

// The workflow in force: the document of the 'focused' row, else the built-in template. Reads
// only.
Result<model::Workflow> active_workflow(sqlite::Connection& db);

// Runs the statements in order, each binding its text parameters by position; the first failure
// stops the run and is given. What already ran stays in the caller's transaction.
Result<void> execute_queries(sqlite::Connection& db, std::vector<model::SqlQuery> queries);

// Brings the membership of the materialised views up to date inside `write`, commits it and
// wakes the subscribers of the connection's file. A failure rolls back the whole write.
Result<void> commit(sqlite::Connection& db, sqlite::Transaction write);

}  // namespace zarno::server::bucket
