#include "model/src/search.hpp"

#include <algorithm>
#include <format>

#include "model/src/query.hpp"
#include "model/src/view_listing.hpp"
#include "platform/src/text.hpp"
#include "platform/src/utf8.hpp"

namespace zarno::model {

namespace {

// A message's conversation: its `thread`, or its own id when it has none, which the view
// membership copies at every commit. `thread` is stored after the bodies, and reading it walks
// their pages, one for every 4 KB of text and HTML, while the sizes are in the row's head. So a
// message whose bodies fit in four pages reads it from its own row, and a larger one from the
// membership, which holds it in a short row for every message listed in a view (about as costly
// as walking six pages); only a large message that no view lists walks its pages.
constexpr std::string_view kConversation =
    "CASE WHEN COALESCE(octet_length(m.body_text), 0) + COALESCE(octet_length(m.body_html), 0)\n"
    "<= 16384 THEN COALESCE(m.thread, m.message_id)\n"
    "ELSE COALESCE((SELECT v.thread FROM view_members v WHERE v.message_id = m.message_id LIMIT "
    "1),\n"
    "m.thread, m.message_id) END AS conversation";

// What the grouping of a search needs of every hit, in the order of `SearchHit`.
constexpr std::string_view kHitColumns =
    "(SELECT c.conversation FROM message_conversations c WHERE c.id = m.id), m.message_id, m.date, "
    "m.id";
// The same read by row id from the conversations alone, for a hit joined as `c`.
constexpr std::string_view kConversationColumns = "c.conversation, c.message_id, c.date, c.id";

// The free-text term when the query is exactly one.
const Term::Text* single_text(const Query& query) {
  const auto* term = std::get_if<Term>(&query.root.value);
  return term != nullptr ? std::get_if<Term::Text>(&term->value) : nullptr;
}

// Where the rank of a full-text hit reads the hit's column sizes: the table's own rank looks them
// up, the store's rank takes them from the statement's join.
enum class Ranking { own, joined_sizes, frequency };

// The messages that one free-text word or phrase finds, one row each with its row id and rank.
// CROSS JOIN keeps each full-text table the outer loop of its branch. The words' index lists every
// message once, with its rank; a message that only an attachment's name or its conversation's
// note finds is added once, unranked, unless the words found it too. So the hits need no grouping
// by id, which would sort all of them. Only relevance reads the rank, which needs the sizes of
// every hit's columns: the table's own rank looks them up with a statement for each hit, and the
// store's reads them in a join that walks the sizes in the hits' order.
SqlQuery fulltext_hits(const std::string& text, ListOrder order, Ranking ranking) {
  const std::string phrase = fts_query(text);
  SqlQuery hits{.sql = {}, .params = {phrase, phrase}};
  const std::string note = text_note_sql(text, hits.params).value_or("0");
  hits.params.push_back(phrase);
  std::string ranked = "rowid AS id, rank FROM messages_fts";
  if (order != ListOrder::relevance) {
    ranked = "rowid AS id, NULL AS rank FROM messages_fts";
  } else if (ranking == Ranking::frequency) {
    ranked =
        std::format("rowid AS id, {}(messages_fts, ?2) AS rank FROM messages_fts", kHitFrequency);
  } else if (ranking == Ranking::joined_sizes) {
    ranked = std::format(
        "f.rowid AS id, {}(messages_fts, d.sz) AS rank FROM messages_fts f\n"
        "CROSS JOIN messages_fts_docsize d ON d.id = f.rowid",
        kHitRank);
  }
  hits.sql = std::format(
      "SELECT {}\n"
      "WHERE messages_fts MATCH ?\n"
      "UNION ALL\n"
      "SELECT id, NULL FROM (\n"
      "SELECT m.id FROM attachments_fts f CROSS JOIN attachments a ON a.rowid = f.rowid\n"
      "CROSS JOIN messages m ON m.message_id = a.message_id\n"
      "WHERE attachments_fts MATCH ?\n"
      "UNION\n"
      "SELECT m.id FROM note n\n"
      "CROSS JOIN messages m ON m.thread = n.thread\n"
      "WHERE ({})\n"
      ") WHERE id NOT IN (SELECT rowid FROM messages_fts WHERE messages_fts MATCH ?)\n",
      ranked, note);
  return hits;
}

}  // namespace

Result<std::optional<SqlQuery>> search_source(std::string_view text, std::string_view columns,
                                              ListOrder order, std::string_view filter) {
  if (platform::text::trim(text).empty()) return std::nullopt;
  if (order == ListOrder::unread) return fail("unread order is not valid for search");
  const Query query = TRY(Query::parse(text));
  const Query narrowing = TRY(Query::parse(filter));
  const SqlQuery filter_sql = narrowing.sql();

  SqlQuery source;
  if (const Term::Text* word = single_text(query)) {
    source = fulltext_hits(word->text, order, Ranking::own);
    source.sql = std::format(
        "SELECT {}, hit.rank AS rank\nFROM (\n{}) hit\n"
        "CROSS JOIN messages m ON m.id = hit.id\nWHERE ({})",
        columns, source.sql, filter_sql.sql);
  } else {
    if (order == ListOrder::relevance) return fail("relevance order needs a search term");
    const SqlQuery condition = query.sql();
    source.params = condition.params;
    source.sql = std::format(
        "SELECT {}, NULL AS rank\n"
        "FROM messages m\n"
        "WHERE ({}) AND ({})",
        columns, condition.sql, filter_sql.sql);
  }
  source.params.insert(source.params.end(), filter_sql.params.begin(), filter_sql.params.end());
  return source;
}

Result<std::optional<SqlQuery>> search_hits(std::string_view text, ListOrder order,
                                            std::string_view filter) {
  return search_source(text, kHitColumns, order, filter);
}

Result<std::optional<SqlQuery>> search_hit_ids(std::string_view text, ListOrder order,
                                               std::string_view filter) {
  if (platform::text::trim(filter).empty() && !platform::text::trim(text).empty() &&
      order != ListOrder::unread) {
    const Query query = TRY(Query::parse(text));
    // Every full-text hit is a stored message, so with nothing to narrow them the messages are
    // not read at all.
    if (const Term::Text* word = single_text(query)) {
      SqlQuery hits = fulltext_hits(word->text, order, Ranking::joined_sizes);
      hits.sql = std::format("SELECT hit.id, hit.rank FROM (\n{}) hit", hits.sql);
      return hits;
    }
  }
  return search_source(text, "m.id", order, filter);
}

SqlQuery search_hits_collected(SqlQuery hits) {
  // Counted, the hits are not flattened into a statement of their own conditions, where the
  // function might be called before a branch's condition.
  hits.sql =
      std::format("SELECT count({}(?, hit.id, hit.rank)) FROM (\n{}) hit", kCollectHit, hits.sql);
  return hits;
}

Result<SqlQuery> search_word_frequencies(std::string_view text) {
  const Query query = TRY(Query::parse(text));
  const Term::Text* word = single_text(query);
  if (word == nullptr) return fail("the frequencies of a search's hits need one search term");
  SqlQuery hits = fulltext_hits(word->text, ListOrder::relevance, Ranking::frequency);
  hits.sql = std::format("SELECT hit.id, hit.rank FROM (\n{}) hit", hits.sql);
  return hits;
}

Result<std::optional<SqlQuery>> search_word_count(std::string_view text, std::string_view filter,
                                                  std::int64_t at_most) {
  if (!platform::text::trim(filter).empty() || platform::text::trim(text).empty()) {
    return std::nullopt;
  }
  const Query query = TRY(Query::parse(text));
  const Term::Text* word = single_text(query);
  if (word == nullptr) return std::nullopt;
  // The index's list of the word's messages is walked only as far as the count needs.
  return SqlQuery{
      "SELECT count(*) FROM (SELECT 1 FROM messages_fts WHERE messages_fts MATCH ? LIMIT ?)",
      {fts_query(word->text), std::to_string(at_most)}};
}

Result<SqlQuery> search_word_hits(std::string_view text, ListOrder order) {
  const Query query = TRY(Query::parse(text));
  const Term::Text* word = single_text(query);
  if (word == nullptr) return fail("a search of its hits' conversations needs one search term");
  SqlQuery hits = fulltext_hits(word->text, order, Ranking::joined_sizes);
  hits.sql = std::format(
      "SELECT {}, hit.rank FROM (\n{}) hit\n"
      "CROSS JOIN message_conversations c ON c.id = hit.id",
      kConversationColumns, hits.sql);
  return hits;
}

SqlQuery search_conversations(const std::vector<std::int64_t>& ids) {
  return {std::format("SELECT {} FROM json_each(?) j\n"
                      "CROSS JOIN message_conversations c ON c.id = j.value",
                      kConversationColumns),
          {json::write(ids)}};
}

SqlQuery search_conversation_scan(bool sizes) {
  // Both tables hold a row for every message, by its row id, so the sizes are read in turn
  // rather than looked up.
  // The sizes are asked for whether it is a hit, so that each is read as the next row: a test
  // of the conversations' row alone would be made before, and skipping the sizes of the messages
  // that are not hits would look each of the others up.
  if (sizes) {
    return {std::format("SELECT c.id FROM message_conversations c\n"
                        "LEFT JOIN messages_fts_docsize d ON d.id = c.id\n"
                        "WHERE {}(?1, d.id) AND {}(?1, c.conversation, c.message_id, c.date, c.id, "
                        "d.sz)",
                        kIsHit, kGroupHit),
            {}};
  }
  return {std::format("SELECT c.id FROM message_conversations c\n"
                      "WHERE {}(?1, c.id) AND {}(?1, c.conversation, c.message_id, c.date, c.id, "
                      "NULL)",
                      kIsHit, kGroupHit),
          {}};
}

namespace {

// Whether a message of `date` and `id` comes before one of `other_date` and `other_id` newest
// first: undated last, the latest date first, then the least message id.
bool newer(const std::optional<std::int64_t>& date, std::string_view id,
           const std::optional<std::int64_t>& other_date, std::string_view other_id) {
  if (date.has_value() != other_date.has_value()) return date.has_value();
  if (date && *date != *other_date) return *date > *other_date;
  return id < other_id;
}

}  // namespace

void SearchGrouping::reserve(std::size_t hits) {
  conversations_.reserve(hits);
  hits_.reserve(hits);
  // Keys are handed out one after another, so a search meets keys up to about the number of
  // conversations stored; a small share of them is still looked up directly.
  dense_keys_ = std::max<std::int64_t>(dense_keys_, 16 * static_cast<std::int64_t>(hits));
}

std::string_view SearchGrouping::kept(std::string_view text) {
  if (text.empty()) return {};
  auto* bytes = static_cast<char*>(arena_.allocate(text.size(), 1));
  std::ranges::copy(text, bytes);
  return {bytes, text.size()};
}

std::size_t SearchGrouping::place(std::int64_t key) {
  const std::size_t next = conversations_.size();
  if (key >= 0 && key < dense_keys_) {
    const auto at = static_cast<std::size_t>(key);
    if (at >= dense_.size()) {
      dense_.resize(
          std::min(std::max(at + 1, 2 * dense_.size()), static_cast<std::size_t>(dense_keys_)));
    }
    if (dense_[at] == 0) dense_[at] = static_cast<std::uint32_t>(next + 1);
    return dense_[at] - 1;
  }
  return sparse_.try_emplace(key, next).first->second;
}

void SearchGrouping::add(const SearchHit& hit) {
  const std::size_t at = place(hit.conversation);
  if (at == conversations_.size()) {
    conversations_.push_back({kept(hit.message_id), hit.date, hit.rank, 1});
    hits_.emplace_back(at, hit.id);
    return;
  }
  Conversation& conversation = conversations_[at];
  ++conversation.count;
  if (hit.rank && (!conversation.rank || *hit.rank < *conversation.rank)) {
    conversation.rank = hit.rank;
  }
  if (newer(hit.date, hit.message_id, conversation.date, conversation.message_id)) {
    conversation.message_id = kept(hit.message_id);
    conversation.date = hit.date;
  }
  hits_.emplace_back(at, hit.id);
}

std::vector<FoundConversation> SearchGrouping::page(ListOrder order, std::uint32_t offset,
                                                    std::uint32_t limit) const {
  const auto before = [&](std::size_t left, std::size_t right) {
    const Conversation& a = conversations_[left];
    const Conversation& b = conversations_[right];
    switch (order) {
      case ListOrder::oldest: return newer(b.date, b.message_id, a.date, a.message_id);
      case ListOrder::relevance:
        if (a.rank.has_value() != b.rank.has_value()) return a.rank.has_value();
        if (a.rank && *a.rank != *b.rank) return *a.rank < *b.rank;
        break;
      default: break;
    }
    return newer(a.date, a.message_id, b.date, b.message_id);
  };
  std::vector<std::size_t> order_of(conversations_.size());
  for (std::size_t at = 0; at < order_of.size(); ++at) order_of[at] = at;
  const std::size_t end =
      std::min(order_of.size(), static_cast<std::size_t>(offset) + static_cast<std::size_t>(limit));
  if (offset >= end) return {};
  std::partial_sort(order_of.begin(), order_of.begin() + static_cast<std::ptrdiff_t>(end),
                    order_of.end(), before);

  std::vector<FoundConversation> out;
  // Each conversation's place on the page plus one, zero for one off it.
  std::vector<std::uint32_t> on_page(conversations_.size(), 0);
  for (std::size_t at = offset; at < end; ++at) {
    const Conversation& conversation = conversations_[order_of[at]];
    on_page[order_of[at]] = static_cast<std::uint32_t>(out.size() + 1);
    out.push_back({std::string(conversation.message_id), conversation.count, {}});
  }
  for (const auto& [conversation, id] : hits_) {
    if (const std::uint32_t place = on_page[conversation]; place != 0) {
      out[place - 1].hits.push_back(id);
    }
  }
  return out;
}

SqlQuery search_page(const std::vector<FoundConversation>& page) {
  // A conversation's marks look at its hits alone, by their row ids.
  constexpr std::string_view kHits =
      "json_each(p.value, '$.hits') h CROSS JOIN messages x ON x.id = h.value";
  return {
      std::format("SELECT m.message_id, m.subject, m.from_addr, m.from_name, m.date, m.snippet,\n"
                  "EXISTS (SELECT 1 FROM {0}\n"
                  "WHERE NOT EXISTS (SELECT 1 FROM seen s WHERE s.message_id = x.message_id))\n"
                  "AS unread,\n"
                  "EXISTS (SELECT 1 FROM {0}\n"
                  "CROSS JOIN attachments a ON a.message_id = x.message_id) AS has_attachment,\n"
                  "m.account, json_extract(p.value, '$.count') AS count, ts.state, ts.until,\n"
                  "{1} AS correspondent, {2} AS pinned, {3} AS recipient\n"
                  "FROM json_each(?) p\n"
                  "CROSS JOIN messages m ON m.message_id = json_extract(p.value, '$.message_id')\n"
                  "LEFT JOIN thread_state ts ON ts.thread = m.thread\n"
                  "ORDER BY p.key",
                  kHits, correspondent("m.thread", "m.message_id"),
                  pinned("m.thread", "m.message_id"), recipient("m.message_id")),
      {json::write(page)}};
}

Result<bool> search_counted(std::string_view text) {
  if (platform::text::trim(text).empty()) return false;
  return single_text(TRY(Query::parse(text))) != nullptr;
}

Result<std::optional<SqlQuery>> search_count(std::string_view text, std::string_view filter) {
  if (!TRY(search_counted(text))) return std::nullopt;
  std::optional<SqlQuery> source =
      TRY(search_source(text, kConversation, ListOrder::newest, filter));
  if (!source) return std::nullopt;
  return SqlQuery{"SELECT COUNT(DISTINCT r.conversation) AS count FROM (" + source->sql + ") r",
                  std::move(source->params)};
}

}  // namespace zarno::model
