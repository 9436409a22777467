/*
 * Moves a search's hits between SQLite statements and C++ objects through SQL functions that
 * receive those objects as bound pointers. add_search_grouping has to register the functions on
 * the connection first. A collecting call then runs a statement that hands its rows to
 * collect_hit, which fills a SearchHits; once that is sealed, scan_search_hits reads the stored
 * messages and group_hit passes the hits among them to the grouping. Wrong types and failed
 * allocations are reported as SQLite errors, which end the statement.
 */
#include "server/src/bucket/search_hits.hpp"

#include <format>
#include <new>
#include <utility>

#include <sqlite3.h>

namespace zarno::server::bucket {
namespace {

// The names under which the grouping of a scan and the hits of a search are bound to their
// statements.
constexpr const char* kScanType = "search conversation scan";
constexpr const char* kHitsType = "search hits";

// The pointer of `type` bound as the function's first argument, kept with the statement after the
// first call rather than matched by its type's name at every row.
void* bound(sqlite3_context* result, sqlite3_value* argument, const char* type) {
  // SQLite may drop the kept pointer at any time, in which case it is fetched from the argument
  // again.
  if (void* kept = sqlite3_get_auxdata(result, 0)) return kept;
  // The result is null unless the value was bound as a pointer under this same type name, so a
  // scan cannot be taken for hits or the reverse.
  void* pointer = sqlite3_value_pointer(argument, type);
  // The null destructor leaves the object with its owner, who must keep it alive while the
  // statement runs.
  if (pointer != nullptr) sqlite3_set_auxdata(result, 0, pointer, nullptr);
  return pointer;
}

// What the statement of a scan hands its messages to: the hits and the grouping they go into.
struct ConversationScan {
  // Both are borrowed from the arguments of scan_search_hits and are not freed here.
  const SearchHits* hits = nullptr;
  model::SearchGrouping* grouping = nullptr;
};

// kGroupHit(scan, conversation, message_id, date, id, sizes): adds the message to the scan's
// grouping when it is a hit, ranking a hit ranked later with its sizes.
void group_hit(sqlite3_context* result, int, sqlite3_value** arguments) {
  auto* scan = static_cast<ConversationScan*>(bound(result, arguments[0], kScanType));
  if (scan == nullptr) {
    sqlite3_result_error(result, "the scan of a search's conversations has no grouping", -1);
    return;
  }
  // Set early so that a message that is no hit also returns 0; an error reported later replaces
  // it.
  sqlite3_result_int(result, 0);
  if (sqlite3_value_type(arguments[4]) != SQLITE_INTEGER) {
    sqlite3_result_error(result, "a message's row id is not an integer", -1);
    return;
  }
  const std::int64_t id = sqlite3_value_int64(arguments[4]);
  // A null pointer means no hit, while a pointer to an empty optional means a hit without a rank.
  // The lookup relies on the hits being sealed.
  const auto* found = scan->hits->find(id);
  if (found == nullptr) return;
  std::optional<double> rank = *found;
  // For these hits the stored number counts the instances of the phrase. It becomes a rank only
  // together with the message's total size, so a missing or broken size blob is an error, not a
  // size of zero.
  if (rank && scan->hits->ranked_later()) {
    const auto size =
        sqlite3_value_type(arguments[5]) == SQLITE_BLOB
            ? docsize_total({static_cast<const unsigned char*>(sqlite3_value_blob(arguments[5])),
                             static_cast<std::size_t>(sqlite3_value_bytes(arguments[5]))})
            : std::nullopt;
    if (!size) {
      sqlite3_result_error(result, "a hit's column sizes are missing or end inside a number", -1);
      return;
    }
    const double instances = *rank;
    rank = hit_rank_of(scan->hits->figures(), {&instances, 1}, static_cast<double>(*size));
  }
  // Types are checked first because SQLite's accessors convert silently: the text 'abc' read as an
  // integer would give 0. Only the date may be NULL, and it is then passed on as none.
  const int date_type = sqlite3_value_type(arguments[3]);
  if (sqlite3_value_type(arguments[1]) != SQLITE_INTEGER ||
      sqlite3_value_type(arguments[2]) != SQLITE_TEXT ||
      (date_type != SQLITE_NULL && date_type != SQLITE_INTEGER)) {
    sqlite3_result_error(result, "a message's conversation, message id or date is of a wrong type",
                         -1);
    return;
  }
  // The view borrows bytes that SQLite owns, so it is good only during this call.
  const std::string_view message_id(reinterpret_cast<const char*>(sqlite3_value_text(arguments[2])),
                                    static_cast<std::size_t>(sqlite3_value_bytes(arguments[2])));
  // SQLite calls this function from C code, which an exception must not cross, so a failed
  // allocation is turned into its out-of-memory error.
  try {
    scan->grouping->add({.conversation = sqlite3_value_int64(arguments[1]),
                         .message_id = message_id,
                         .date = date_type == SQLITE_NULL
                                     ? std::nullopt
                                     : std::optional(sqlite3_value_int64(arguments[3])),
                         .id = id,
                         .rank = rank});
  } catch (const std::bad_alloc&) {
    sqlite3_result_error_nomem(result);
  }
}

// kIsHit(scan, id): whether the message is one of the scan's hits.
void is_hit(sqlite3_context* result, int, sqlite3_value** arguments) {
  const auto* scan = static_cast<ConversationScan*>(bound(result, arguments[0], kScanType));
  if (scan == nullptr) {
    sqlite3_result_error(result, "the scan of a search's conversations has no grouping", -1);
    return;
  }
  // A row id that is not an integer counts as a hit here, whereas group_hit reports it as an
  // error.
  sqlite3_result_int(result, sqlite3_value_type(arguments[1]) != SQLITE_INTEGER ||
                                 scan->hits->find(sqlite3_value_int64(arguments[1])) != nullptr);
}

// kCollectHit(hits, id, rank): adds the hit to the hits.
void collect_hit(sqlite3_context* result, int, sqlite3_value** arguments) {
  auto* hits = static_cast<SearchHits*>(bound(result, arguments[0], kHitsType));
  if (hits == nullptr) {
    sqlite3_result_error(result, "the hits of a search are not bound", -1);
    return;
  }
  // An integer rank is accepted and read as a double, 3 as 3.0; NULL makes an unranked hit.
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

// SQLite tells functions apart by name and number of arguments, so the counts here must agree with
// the calls in the model's statements.
Result<void> add_search_grouping(sqlite::Connection& db) {
  TRY(db.add_function(model::kCollectHit, 3, collect_hit));
  TRY(db.add_function(model::kIsHit, 2, is_hit));
  return db.add_function(model::kGroupHit, 6, group_hit);
}

// The hits must be empty at the start, since their size is compared with the count of this
// statement alone: 5 present before and 10 collected would compare 15 with 10 and fail. After a
// failure the hits may be partly filled.
Result<void> collect_search_hits(sqlite::Connection& db, const model::SqlQuery& ids,
                                 SearchHits& hits) {
  const auto query = model::search_hits_collected(ids);
  const auto collected = TRY(db.one<std::int64_t>(
      query.sql, sqlite::Argument::Pointer{.address = &hits, .type = kHitsType}, query.params));
  // The count is signed and the size unsigned; this comparison goes by value, so a negative count
  // could not pass for a large one.
  if (std::cmp_not_equal(collected, hits.size())) {
    return fail(std::format("{} hits were collected of {} counted", hits.size(), collected));
  }
  return {};
}

Result<void> collect_search_frequencies(sqlite::Connection& db, std::string_view text,
                                        SearchHits& hits) {
  const auto query = model::search_hits_collected(TRY(model::search_word_frequencies(text)));
  // The two pointers are bound ahead of the query's own parameters: the hits for collect_hit, then
  // the figures. As above, the hits must start empty.
  const auto collected = TRY(db.one<std::int64_t>(
      query.sql, sqlite::Argument::Pointer{.address = &hits, .type = kHitsType},
      sqlite::Argument::Pointer{.address = &hits.figures(), .type = kRankFiguresType},
      query.params));
  if (std::cmp_not_equal(collected, hits.size())) {
    return fail(std::format("{} hits were collected of {} counted", hits.size(), collected));
  }
  auto& figures = hits.figures();
  // The weight needs the final figures, so it is worked out after the statement has finished.
  // There is one weight for the single phrase, matching the one instance count that group_hit
  // passes. With zero rows no weight is set and ranked_later() stays false.
  if (figures.rows != 0) figures.phrase_weights = {phrase_weight(figures.rows, figures.hits)};
  return {};
}

Result<void> scan_search_hits(sqlite::Connection& db, const SearchHits& hits,
                              model::SearchGrouping& grouping) {
  // The scan lives on this stack frame, which outlasts the statement run below.
  ConversationScan scan{.hits = &hits, .grouping = &grouping};
  const auto query = model::search_conversation_scan(hits.ranked_later());
  TRY(db.run(query.sql, sqlite::Argument::Pointer{.address = &scan, .type = kScanType}));
  return {};
}

}  // namespace zarno::server::bucket
