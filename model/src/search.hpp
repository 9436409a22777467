#pragma once

#include <cstdint>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/src/list_order.hpp"
#include "model/src/sql_query.hpp"
#include "platform/src/error.hpp"
#include "platform/src/json/record.hpp"

namespace zarno::model {

// The SQL of searches and the grouping of their hits. Everything here is pure; any thread may call
// it.

// The rank of a full-text hit that the statements of `search_hit_ids` and `search_word_hits` call
// for relevance, as kHitRank(messages_fts, sizes) with the hit's `sz` of `messages_fts_docsize`:
// the table's own rank, with the sizes read in the statement. A connection that runs them has it.
inline constexpr std::string_view kHitRank = "hit_rank";

// What the statement of `search_word_frequencies` calls for every hit of the words' index, as
// kHitFrequency(messages_fts, figures) with the figures of the rank bound as a pointer: the
// instances of the one phrase in the hit, the figures filled at its first hit. A connection that
// runs that statement has it.
inline constexpr std::string_view kHitFrequency = "hit_frequency";

// The function that the statement of `search_conversation_scan` calls for every message, as
// kGroupHit(grouping, conversation, message_id, date, id, sizes) with the grouping bound as a
// pointer and the message's `sz` of `messages_fts_docsize` or NULL: it adds the message to the
// grouping when it is a hit, and lets no row through. A connection that runs that statement has
// it.
inline constexpr std::string_view kGroupHit = "group_search_hit";

// What the statement of `search_conversation_scan` calls before kGroupHit, as kIsHit(grouping, id)
// with the same grouping: whether the message is a hit, so that the other messages' columns are
// never read.
inline constexpr std::string_view kIsHit = "is_search_hit";

// The function that the statement of `search_hits_collected` calls for every hit, as
// kCollectHit(hits, id, rank) with the hits bound as a pointer: it adds the hit to them.
inline constexpr std::string_view kCollectHit = "collect_search_hit";

// The messages that match the search text and the filter, one row each, with `columns` (SQL over
// `m`) in the SELECT list followed by `rank`. A single free-text word or phrase is searched in the
// full-text indexes and ranked; anything else is a plain condition with no rank. None for a blank
// text. Fails for the unread order, for relevance without a free-text term, and for a text or
// filter that does not parse.
Result<std::optional<SqlQuery>> search_source(std::string_view text, std::string_view columns,
                                              ListOrder order, std::string_view filter);

// One row for every message that the search finds, in no particular order, with the columns of a
// `SearchHit`: its conversation's key, message id, date, row id and rank.
Result<std::optional<SqlQuery>> search_hits(std::string_view text, ListOrder order,
                                            std::string_view filter);

// One row for every message that the search finds, in no particular order: its row id and rank.
// With no filter a full-text search reads only the full-text tables.
Result<std::optional<SqlQuery>> search_hit_ids(std::string_view text, ListOrder order,
                                               std::string_view filter);

// The rows of `hits` (a statement of `search_hit_ids`) each handed to kCollectHit within SQLite,
// where stepping out of it for every hit cost more than reading it; the one row counts them. The
// hits are bound as parameter 1, before the parameters of `hits`.
SqlQuery search_hits_collected(SqlQuery hits);

// The hits of a single free-text term with no filter, as `search_hit_ids` gives them in relevance
// order but with the instances of the term in place of the rank of a hit of the words' index, to
// be ranked once its sizes are read; the figures of the rank are bound as parameter 2, after the
// hits of `search_hits_collected`. Fails for any other text.
Result<SqlQuery> search_word_frequencies(std::string_view text);

// The number of messages whose words a single free-text term finds, which stands for the number
// of hits of its search with no filter, counted up to `at_most` at most. None for any other search
// or with a filter.
Result<std::optional<SqlQuery>> search_word_count(std::string_view text, std::string_view filter,
                                                  std::int64_t at_most);

// The hits of a single free-text term with no filter, in the columns of a `SearchHit`, their
// conversations read by row id from `message_conversations`. Fails for any other text.
Result<SqlQuery> search_word_hits(std::string_view text, ListOrder order);

// The columns of a `SearchHit` but the rank for the messages of the given row ids, one row each,
// in no particular order, from `message_conversations`.
SqlQuery search_conversations(const std::vector<std::int64_t>& ids);

// Every message's conversation key, message id, date and row id from `message_conversations`,
// with its column sizes when `sizes` (read in the same order, each the next row), each handed to
// kGroupHit with the grouping bound as parameter 1; the statement gives no row.
// Reading them all is cheaper than looking up a large share of them one by one, and they are
// handed on within SQLite, where stepping out of it for every message cost more than reading
// them.
SqlQuery search_conversation_scan(bool sizes);

// A message that a search finds, as it is added to a grouping; its texts need to last only as long
// as the call.
struct SearchHit {
  // The key of the message's conversation in `conversation_keys`.
  std::int64_t conversation = 0;
  std::string_view message_id;
  std::optional<std::int64_t> date;
  // The message's row id in `messages`.
  std::int64_t id = 0;
  // Smaller for a better match; none for a message found only by an attachment's name or its
  // conversation's note, and for every message of a search that is not ranked.
  std::optional<double> rank;
};

// A conversation of a search's page: its newest hit, the number of its hits and their row ids.
struct FoundConversation {
  std::string message_id;
  std::int64_t count = 0;
  std::vector<std::int64_t> hits;

  static constexpr auto fields =
      json::fields(json::field("message_id", &FoundConversation::message_id),
                   json::field("count", &FoundConversation::count),
                   json::field("hits", &FoundConversation::hits));
};

// The conversations that a search's hits fall in, gathered one hit at a time. A conversation
// shows its newest hit (undated last, the latest date, then the least message id) and ranks by
// its best hit. Relevance orders by that rank, unranked conversations last, then newest first;
// newest orders by the shown hit; oldest is the exact reverse of newest.
class SearchGrouping {
 public:
  void add(const SearchHit& hit);

  // Makes room for `hits` hits, in as many conversations at most, before they are added.
  void reserve(std::size_t hits);

  // The number of conversations.
  std::size_t size() const { return conversations_.size(); }

  // The conversations from `offset` on, at most `limit` of them, in `order`.
  std::vector<FoundConversation> page(ListOrder order, std::uint32_t offset,
                                      std::uint32_t limit) const;

 private:
  struct Conversation {
    // The shown hit's id, kept in `arena_`.
    std::string_view message_id;
    std::optional<std::int64_t> date;
    std::optional<double> rank;
    std::int64_t count = 0;
  };

  // The place of the conversation of `key` in `conversations_`, made when it has none.
  std::size_t place(std::int64_t key);
  std::string_view kept(std::string_view text);

  // The shown ids, which are only added, come from one growing buffer.
  std::pmr::monotonic_buffer_resource arena_;
  // Each conversation's place plus one, zero for none, by its key, for the keys below
  // `dense_keys_`; the keys past it, which a search meets only after many deletions, are hashed.
  std::vector<std::uint32_t> dense_;
  std::int64_t dense_keys_ = 4096;
  std::unordered_map<std::int64_t, std::size_t> sparse_;
  std::vector<Conversation> conversations_;
  // Each hit's conversation, as its place in `conversations_`, with the hit's row id.
  std::vector<std::pair<std::size_t, std::int64_t>> hits_;
};

// The rows of a page of conversations, in its order, in the 15 columns of a view page. A
// conversation is unread, or has an attachment, when any of its hits is or has; the subject is the
// shown message's own.
SqlQuery search_page(const std::vector<FoundConversation>& page);

// Whether the search has a total: a text that is a single free-text term. Fails for a text that
// does not parse.
Result<bool> search_counted(std::string_view text);

// The number of conversations that a full-text search matches (one row, column `count`). None
// for a blank text and for a text that is not a single free-text term, which has no total.
Result<std::optional<SqlQuery>> search_count(std::string_view text, std::string_view filter);

}  // namespace zarno::model
