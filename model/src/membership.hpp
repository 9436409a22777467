#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/src/sql_query.hpp"
#include "model/src/workflow.hpp"
#include "platform/src/error.hpp"

namespace zarno::model {

// The SQL that keeps the membership of materialised views. Every function here is pure; any
// thread may call them.

// The batch of triggers that mark, between two commits, what a write may have changed: messages
// in dirty_messages, senders in dirty_senders, conversations in dirty_threads. The prefix is
// written before every trigger and table name.
std::string dirty_triggers_sql(std::string_view prefix);

// The statements that bring the membership tables (view_members, view_threads, view_counts) up
// to date for the marked messages, senders and conversations, and clear the marks. They run in
// order inside the commit's write transaction. Fails when the query of a view that is not
// routable does not parse; no statement is given then.
Result<std::vector<SqlQuery>> membership_recompute(const Workflow& workflow);

// The statements that empty the membership tables and build them again for every message.
Result<std::vector<SqlQuery>> membership_rebuild(const Workflow& workflow);

// The statements that bring the membership up to date after the set of materialised views
// changed from `previous` to those of the workflow: they mark what the change touches, recompute,
// and drop the rows of removed views.
Result<std::vector<SqlQuery>> membership_update(std::span<const MaterialisedView> previous,
                                                const Workflow& workflow);

}  // namespace zarno::model
