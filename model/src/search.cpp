#include "model/src/search.hpp"

#include <format>

#include "model/src/query.hpp"
#include "model/src/view_listing.hpp"
#include "platform/src/text.hpp"
#include "platform/src/utf8.hpp"

namespace zarno::model {

namespace {

// What the grouping of a page needs of every hit. Each hit reads only the head of its row in
// `messages`: `thread`, `snippet` and the rest are stored after the body, and reading them walks
// the body's pages, so they are read for the page's rows alone, once it is cut.
constexpr std::string_view kHitColumns =
    "m.message_id, m.date,\n"
    "NOT EXISTS (SELECT 1 FROM seen s WHERE s.message_id = m.message_id) AS unread,\n"
    "EXISTS (SELECT 1 FROM attachments a WHERE a.message_id = m.message_id) AS has_attachment";

// A message's conversation. The view membership holds it for every message listed in a view, in
// a short row; only a message that no view lists reads it from `messages`.
constexpr std::string_view kConversation =
    "COALESCE((SELECT v.thread FROM view_members v WHERE v.message_id = m.message_id LIMIT 1),\n"
    "m.thread, m.message_id) AS conversation";

// The free-text term when the query is exactly one.
const Term::Text* single_text(const Query& query) {
  const auto* term = std::get_if<Term>(&query.root.value);
  return term != nullptr ? std::get_if<Term::Text>(&term->value) : nullptr;
}

}  // namespace

Result<std::optional<SearchSource>> search_source(std::string_view text, std::string_view columns,
                                                  ListOrder order, std::string_view filter) {
  if (platform::text::trim(text).empty()) return std::nullopt;
  if (order == ListOrder::unread) return fail("unread order is not valid for search");
  const Query query = TRY(Query::parse(text));
  const Query narrowing = TRY(Query::parse(filter));
  const SqlQuery filter_sql = narrowing.sql();

  SearchSource source;
  if (const Term::Text* word = single_text(query)) {
    source.order = order == ListOrder::relevance
                       ? "r.rank IS NULL, r.rank, r.date DESC, r.message_id"
                       : date_order(order, "r");
    const std::string phrase = fts_query(word->text);
    source.params = {phrase, phrase};
    const std::string note = text_note_sql(word->text, source.params).value_or("0");
    source.params.push_back(phrase);
    // CROSS JOIN keeps each full-text table the outer loop of its branch. The words' index lists
    // every message once, with its rank; a message that only an attachment's name or its
    // conversation's note finds is added once, unranked, unless the words found it too. So the
    // hits need no grouping by id, which would sort all of them.
    source.sql = std::format(
        "SELECT {}, hit.rank AS rank\n"
        "FROM (\n"
        "SELECT rowid AS id, rank FROM messages_fts\n"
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
        ") WHERE id NOT IN (SELECT rowid FROM messages_fts WHERE messages_fts MATCH ?)\n"
        ") hit\n"
        "CROSS JOIN messages m ON m.id = hit.id\n"
        "WHERE ({})",
        columns, note, filter_sql.sql);
  } else {
    if (order == ListOrder::relevance) return fail("relevance order needs a search term");
    source.order = date_order(order, "r");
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

Result<std::optional<SqlQuery>> search_window(std::string_view text, ListOrder order,
                                              std::string_view filter, std::uint32_t offset,
                                              std::uint32_t limit) {
  const std::string columns = std::format("{}, {}", kHitColumns, kConversation);
  std::optional<SearchSource> source = TRY(search_source(text, columns, order, filter));
  if (!source) return std::nullopt;

  // The hits are grouped by conversation in one sorting pass, which works out each hit's columns
  // once. A conversation shows its newest hit, the first in the order (undated last, latest date,
  // least message id): the least of a key that spells that order as text, a 1 for an undated hit
  // or a 0, the date with every bit but the sign's flipped (a later date gives a smaller number)
  // in 16 hex digits, then the message id. Dates are whole seconds. The page is cut from the
  // conversations, and only then is the rest of its rows read and their expressions run.
  SqlQuery out;
  out.sql = std::format(
      "WITH conversations AS MATERIALIZED (\n"
      "SELECT substr(MIN(printf('%d%016x', s.date IS NULL,\n"
      "(s.date | 9223372036854775807) & ~(s.date & 9223372036854775807)) || s.message_id), 18)\n"
      "AS message_id,\n"
      "MAX(s.date) AS date, MAX(s.unread) AS unread, MAX(s.has_attachment) AS has_attachment,\n"
      "COUNT(*) AS count, MIN(s.rank) AS rank\n"
      "FROM (\n{}\n) s GROUP BY s.conversation\n"
      ")\n"
      "SELECT r.message_id, m.subject, m.from_addr, m.from_name, r.date, m.snippet,\n"
      "r.unread, r.has_attachment, m.account, r.count, ts.state, ts.until,\n"
      "{} AS correspondent, {} AS pinned, {} AS recipient,\n"
      "(SELECT COUNT(*) FROM conversations) AS total\n"
      "FROM (SELECT r.* FROM conversations r ORDER BY {} LIMIT ? OFFSET ?) r\n"
      "CROSS JOIN messages m ON m.message_id = r.message_id\n"
      "LEFT JOIN thread_state ts ON ts.thread = m.thread\n"
      "ORDER BY {}",
      source->sql, correspondent("m.thread", "r.message_id"), pinned("m.thread", "r.message_id"),
      recipient("r.message_id"), source->order, source->order);
  out.params = std::move(source->params);
  out.params.push_back(std::to_string(limit));
  out.params.push_back(std::to_string(offset));
  return out;
}

Result<bool> search_counted(std::string_view text) {
  if (platform::text::trim(text).empty()) return false;
  return single_text(TRY(Query::parse(text))) != nullptr;
}

Result<std::optional<SqlQuery>> search_count(std::string_view text, std::string_view filter) {
  if (!TRY(search_counted(text))) return std::nullopt;
  const std::string columns = std::format("m.message_id, {}", kConversation);
  std::optional<SearchSource> source = TRY(search_source(text, columns, ListOrder::newest, filter));
  if (!source) return std::nullopt;
  return SqlQuery{"SELECT COUNT(DISTINCT r.conversation) AS count FROM (" + source->sql + ") r",
                  std::move(source->params)};
}

}  // namespace zarno::model
