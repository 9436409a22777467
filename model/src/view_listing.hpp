#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/src/list_order.hpp"
#include "model/src/sql_query.hpp"
#include "platform/src/error.hpp"

namespace zarno::model {

// The SQL that reads a view page by page, counts it and reads the detail of messages and
// conversations. Every function here is pure; any thread may call them.

// One page of a view's conversations, 15 columns a row: message_id, subject, from_addr,
// from_name, date, snippet, unread, has_attachment, account, count, state, until, correspondent,
// pinned, recipient. A blank filter reads the stored conversations; any other filter is a query
// that narrows the view's members, and each conversation then counts its matching messages only.
// Fails for the relevance order and for a filter that does not parse.
Result<SqlQuery> view_window(std::string_view view, ListOrder order, std::string_view filter,
                             std::uint32_t offset, std::uint32_t limit);

// The number of the view's conversations (one row, column `count`) that have a member matching
// the filter. A blank filter reads the stored count, which is no row for a view without one.
Result<SqlQuery> view_count(std::string_view view, std::string_view filter);

// The stored counts of a view: messages, threads, unread_threads, attachments.
SqlQuery view_counts(std::string_view view);

// The FROM clause body (tables and WHERE) of the view's members narrowed by the filter, with `v`
// for view_members and `m` for messages; the view is its first parameter.
Result<SqlQuery> filtered_view_source(std::string_view view, std::string_view filter);

// Which detail statement `detail_query` gives.
enum class DetailKind {
  message,
  merge_edges,
  thread_messages,
  tags,
  attachments,
  thread_name,
  thread_note
};

// The statement that reads one detail of a message or a conversation, with the identifier as its
// single parameter ?1.
SqlQuery detail_query(DetailKind kind, std::string_view id);

// The row expressions that every conversation list shows. The arguments are SQL expressions
// (such as "t.message_id" or "m.thread") spliced in as they are.
//
// The sender of the message when it is not the owner's own (tagged dir:sent), else the sender of
// the conversation's newest message that is not; NULL when there is none.
std::string correspondent(std::string_view thread, std::string_view message);
// Whether a message of the conversation, or the message itself, carries is:pinned.
std::string pinned(std::string_view thread, std::string_view message);
// For a sent message, its first recipient under the display name they last wrote with, else
// the bare address; NULL for any other message or when there is no first recipient.
std::string recipient(std::string_view message);

}  // namespace zarno::model
