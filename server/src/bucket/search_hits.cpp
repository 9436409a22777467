#include "server/src/bucket/search_hits.hpp"

#include <format>
#include <new>
#include <string>
#include <utility>

#include <sqlite3.h>

namespace zarno::server::bucket {
namespace {

// The names under which the grouping of a scan and the hits of a search are bound to their
// statements.
constexpr const char* kScanType = "search conversation scan";
constexpr const char* kHitsType = "search hits";

// What the statement of a scan hands its messages to: the hits, the grouping they go into, and
// the conversation of the hit added last.
struct ConversationScan {
  const SearchHits* hits = nullptr;
  model::SearchGrouping* grouping = nullptr;
  std::string last;
  bool after_last = false;
};

// The column's text, or none for NULL; false for a value of another type.
bool text_or_null(sqlite3_value* value, std::optional<std::string_view>& out) {
  switch (sqlite3_value_type(value)) {
    case SQLITE_NULL: out.reset(); return true;
    case SQLITE_TEXT:
      out = std::string_view(reinterpret_cast<const char*>(sqlite3_value_text(value)),
                             static_cast<std::size_t>(sqlite3_value_bytes(value)));
      return true;
    default: return false;
  }
}

// kGroupHit(scan, thread, message_id, date, id): adds the message to the scan's grouping when it
// is a hit. The messages without a conversation of their own come first, each its own, keyed by
// its id, which a conversation of that name joins; then each conversation's messages together.
void group_hit(sqlite3_context* result, int, sqlite3_value** arguments) {
  auto* scan = static_cast<ConversationScan*>(sqlite3_value_pointer(arguments[0], kScanType));
  if (scan == nullptr) {
    sqlite3_result_error(result, "the scan of a search's conversations has no grouping", -1);
    return;
  }
  sqlite3_result_int(result, 0);
  if (sqlite3_value_type(arguments[4]) != SQLITE_INTEGER) {
    sqlite3_result_error(result, "a message's row id is not an integer", -1);
    return;
  }
  const std::int64_t id = sqlite3_value_int64(arguments[4]);
  const auto* rank = scan->hits->find(id);
  if (rank == nullptr) return;
  std::optional<std::string_view> thread;
  std::optional<std::string_view> message_id;
  const int date_type = sqlite3_value_type(arguments[3]);
  if (!text_or_null(arguments[1], thread) || !text_or_null(arguments[2], message_id) ||
      !message_id || (date_type != SQLITE_NULL && date_type != SQLITE_INTEGER)) {
    sqlite3_result_error(result, "a message's conversation, message id or date is of a wrong type",
                         -1);
    return;
  }
  model::SearchHit hit{.conversation = *message_id,
                       .message_id = *message_id,
                       .date = date_type == SQLITE_NULL
                                   ? std::nullopt
                                   : std::optional(sqlite3_value_int64(arguments[3])),
                       .id = id,
                       .rank = *rank};
  try {
    if (!thread) {
      scan->grouping->add(hit);
      return;
    }
    hit.conversation = *thread;
    if (scan->after_last && hit.conversation == scan->last) {
      scan->grouping->add_to_last(hit);
      return;
    }
    // Grouped by the one before, a conversation met again further on would count twice.
    if (scan->after_last && hit.conversation < scan->last) {
      sqlite3_result_error(result, "the conversations of a search were scanned out of order", -1);
      return;
    }
    scan->last.assign(hit.conversation);
    scan->after_last = true;
    scan->grouping->add_next(hit);
  } catch (const std::bad_alloc&) {
    sqlite3_result_error_nomem(result);
  }
}

// kCollectHit(hits, id, rank): adds the hit to the hits.
void collect_hit(sqlite3_context* result, int, sqlite3_value** arguments) {
  auto* hits = static_cast<SearchHits*>(sqlite3_value_pointer(arguments[0], kHitsType));
  if (hits == nullptr) {
    sqlite3_result_error(result, "the hits of a search are not bound", -1);
    return;
  }
  const int rank_type = sqlite3_value_type(arguments[2]);
  if (sqlite3_value_type(arguments[1]) != SQLITE_INTEGER ||
      (rank_type != SQLITE_NULL && rank_type != SQLITE_FLOAT && rank_type != SQLITE_INTEGER)) {
    sqlite3_result_error(result, "a hit's row id or rank is of a wrong type", -1);
    return;
  }
  try {
    hits->add(sqlite3_value_int64(arguments[1]),
              rank_type == SQLITE_NULL ? std::nullopt
                                       : std::optional(sqlite3_value_double(arguments[2])));
  } catch (const std::bad_alloc&) {
    sqlite3_result_error_nomem(result);
    return;
  }
  sqlite3_result_int(result, 0);
}

}  // namespace

Result<void> add_search_grouping(sqlite::Connection& db) {
  TRY(db.add_function(model::kCollectHit, 3, collect_hit));
  return db.add_function(model::kGroupHit, 5, group_hit);
}

Result<void> collect_search_hits(sqlite::Connection& db, const model::SqlQuery& ids,
                                 SearchHits& hits) {
  const auto query = model::search_hits_collected(ids);
  const auto collected = TRY(db.one<std::int64_t>(
      query.sql, sqlite::Argument::Pointer{.address = &hits, .type = kHitsType}, query.params));
  if (std::cmp_not_equal(collected, hits.size())) {
    return fail(std::format("{} hits were collected of {} counted", hits.size(), collected));
  }
  return {};
}

Result<void> scan_search_hits(sqlite::Connection& db, const SearchHits& hits,
                              model::SearchGrouping& grouping) {
  ConversationScan scan{.hits = &hits, .grouping = &grouping};
  const auto query = model::search_conversation_scan();
  TRY(db.run(query.sql, sqlite::Argument::Pointer{.address = &scan, .type = kScanType}));
  return {};
}

}  // namespace zarno::server::bucket
