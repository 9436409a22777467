/*
 * Builds the SQL for a view's pages and totals and for the details of one message or conversation;
 * nothing is run here. A blank filter reads the ready-made rows of view_threads and view_counts,
 * while any other is parsed and joined to the view's members by `filtered_view_source`, whose text
 * the callers wrap in their own statements. Bare placeholders are numbered by position, so
 * parameters must be added in the order in which their placeholders appear. Both forms of the page
 * statement give the same 15 columns in the same order.
 */
#include "model/src/view_listing.hpp"

#include <format>

#include "model/src/query.hpp"
#include "platform/src/text.hpp"
#include "platform/src/utf8.hpp"

namespace zarno::model {

namespace {

// A name stored for the conversation wins over the message's subject. The enclosing statement must
// call the messages table `m`.
constexpr std::string_view kSubject =
    "COALESCE((SELECT n.name FROM thread_name n WHERE n.thread = m.thread), m.subject) AS subject";

// A filter of white space alone counts as none and takes the ready-made rows.
bool is_blank(std::string_view filter) { return platform::text::trim(filter).empty(); }

// The ORDER BY keys of a view page over `alias`, whose unread flag is `unread`.
Result<std::string> page_order(ListOrder order, std::string_view alias, std::string_view unread) {
  // Unread order puts flag 1 before 0 and sorts newest first within each group. Relevance leaves
  // the switch and fails, since a view page has no rank to sort by.
  switch (order) {
    case ListOrder::unread:
      return std::format("{} DESC, {}", unread, date_order(ListOrder::newest, alias));
    case ListOrder::newest:
    case ListOrder::oldest: return date_order(order, alias);
    case ListOrder::relevance: break;
  }
  return fail("relevance order needs a search term");
}

// Both arguments are SQL expressions such as `m.thread`, pasted in as they stand; a value must be
// bound instead. The three columns close the row of a page, so their order matters.
std::string row_expressions(std::string_view thread, std::string_view message) {
  return std::format("{} AS correspondent, {} AS pinned, {} AS recipient",
                     correspondent(thread, message), pinned(thread, message), recipient(message));
}

}  // namespace

Result<SqlQuery> view_window(std::string_view view, ListOrder order, std::string_view filter,
                             std::uint32_t offset, std::uint32_t limit) {
  if (is_blank(filter)) {
    // The same keys serve the inner and the outer ORDER BY because the subquery is again called
    // `t`. The outer one is needed, as a join does not promise to keep the order of its input.
    const std::string keys = TRY(page_order(order, "t", "t.has_unread"));
    // The page is cut from view_threads before anything is joined to it, so that a deep offset
    // walks the index alone and the row expressions run for the page's rows only.
    return SqlQuery{std::format("SELECT t.message_id, {}, m.from_addr, m.from_name, m.date,\n"
                                "m.snippet, t.has_unread AS unread, t.has_attachment, m.account,\n"
                                "t.count, s.state, s.until, {}\n"
                                "FROM (SELECT t.* FROM view_threads t WHERE t.view = ?\n"
                                "ORDER BY {} LIMIT ? OFFSET ?) t\n"
                                "JOIN messages m ON m.message_id = t.message_id\n"
                                "LEFT JOIN thread_state s ON s.thread = m.thread\n"
                                "ORDER BY {}",
                                kSubject, row_expressions("m.thread", "t.message_id"), keys, keys),
                    {std::string(view), std::to_string(limit), std::to_string(offset)}};
  }

  // The keys are written twice because the rows are called `grouped` where the page is cut and
  // `page` where it is sorted again after the join.
  const std::string grouped_keys = TRY(page_order(order, "grouped", "grouped.any_unread"));
  const std::string page_keys = TRY(page_order(order, "page", "page.any_unread"));
  SqlQuery source = TRY(filtered_view_source(view, filter));
  // The window functions mark each matching message with its conversation's figures, and
  // representative 1 keeps a single row before LIMIT, so that the limit counts conversations. With
  // matches dated 10 (unread) and 20 (read), the row shown is the one dated 20, with count 2 and
  // unread 1. Undated messages come last, and the message id settles equal dates. Only matching
  // messages are counted, not the whole conversation.
  source.sql = std::format(
      "WITH matching AS (\n"
      "SELECT m.message_id, {}, m.from_addr, m.from_name, m.date,\n"
      "m.snippet, m.account, m.thread AS state_thread, v.thread AS group_key,\n"
      "NOT EXISTS (SELECT 1 FROM seen s WHERE s.message_id = m.message_id) AS unread,\n"
      "EXISTS (SELECT 1 FROM attachments a WHERE a.message_id = m.message_id) AS has_attachment\n"
      "FROM {})\n"
      ", grouped AS (\n"
      "SELECT matching.*,\n"
      "COUNT(*) OVER (PARTITION BY group_key) AS count,\n"
      "MAX(unread) OVER (PARTITION BY group_key) AS any_unread,\n"
      "MAX(has_attachment) OVER (PARTITION BY group_key) AS any_attachment,\n"
      "ROW_NUMBER() OVER (\n"
      "PARTITION BY group_key\n"
      "ORDER BY date IS NULL, date DESC, message_id\n"
      ") AS representative\n"
      "FROM matching\n"
      ")\n"
      "SELECT page.message_id, page.subject, page.from_addr, page.from_name,\n"
      "page.date, page.snippet, page.any_unread AS unread,\n"
      "page.any_attachment AS has_attachment, page.account, page.count,\n"
      "ts.state, ts.until, {}\n"
      "FROM (SELECT grouped.* FROM grouped WHERE grouped.representative = 1\n"
      "ORDER BY {} LIMIT ? OFFSET ?) page\n"
      "LEFT JOIN thread_state ts ON ts.thread = page.state_thread\n"
      "ORDER BY {}",
      kSubject, source.sql, row_expressions("page.state_thread", "page.message_id"), grouped_keys,
      page_keys);
  // These go last: the placeholders of the view and the filter stand in the first CTE, ahead of
  // LIMIT and OFFSET.
  source.params.push_back(std::to_string(limit));
  source.params.push_back(std::to_string(offset));
  return source;
}

Result<SqlQuery> view_count(std::string_view view, std::string_view filter) {
  if (is_blank(filter)) {
    // A view with no row in view_counts gives no row here, whereas the filtered statement below
    // gives one row even when nothing matches, with count 0.
    return SqlQuery{"SELECT threads AS count FROM view_counts WHERE view = ?", {std::string(view)}};
  }
  SqlQuery source = TRY(filtered_view_source(view, filter));
  // Grouping leaves one row for each conversation, so three matches in two conversations count as
  // 2. The clause can be appended because the source text ends with its WHERE condition.
  source.sql = "SELECT COUNT(*) AS count FROM (SELECT 1 FROM " + source.sql + " GROUP BY v.thread)";
  return source;
}

SqlQuery view_counts(std::string_view view) {
  return {
      "SELECT messages, threads, unread_threads, attachments\n"
      "FROM view_counts WHERE view = ?",
      {std::string(view)}};
}

Result<SqlQuery> filtered_view_source(std::string_view view, std::string_view filter) {
  // A filter that does not parse fails here, and both callers pass the error on.
  const Query query = TRY(Query::parse(filter));
  // The text starts after FROM, and its aliases `v` and `m` are used by the callers. The
  // parentheses keep an OR within the filter from escaping the view's condition: without them,
  // `v.view = ? AND a OR b` would let in messages of other views.
  SqlQuery source{
      "view_members v JOIN messages m ON m.message_id = v.message_id\n"
      "WHERE v.view = ? AND (",
      {std::string(view)}};
  query.root.write_sql(source.sql, source.params);
  source.sql += ")";
  return source;
}

// Each statement takes the one parameter ?1, which is a message id or a conversation's identifier
// depending on the kind.
SqlQuery detail_query(DetailKind kind, std::string_view id) {
  std::string_view sql;
  switch (kind) {
    case DetailKind::message:
      sql =
          "SELECT message_id, account, from_addr, from_name, to_addrs, cc_addrs,\n"
          "delivered_to_addrs, subject, date, body_text, body_html,\n"
          "blocked_images, raw_size, thread\n"
          "FROM messages WHERE message_id = ?1";
      break;
    case DetailKind::merge_edges:
      // UNION drops rows already found, which ends the recursion on a cycle: edges a to b and b to
      // a give two rows and stop. UNION ALL would run on.
      sql =
          "WITH RECURSIVE reachable(source, target) AS (\n"
          "SELECT source, target FROM thread_merge WHERE source = ?1\n"
          "UNION\n"
          "SELECT merge.source, merge.target FROM thread_merge merge\n"
          "JOIN reachable ON merge.source = reachable.target\n"
          ")\n"
          "SELECT source, target FROM reachable";
      break;
    case DetailKind::thread_messages:
      // The conversation's state is repeated on every row. SQLite sorts NULL lowest, so undated
      // messages come first here, unlike in the lists.
      sql =
          "SELECT m.message_id, m.subject, m.from_addr, m.from_name, m.date,\n"
          "m.body_text, m.body_html, m.blocked_images,\n"
          "m.to_addrs, m.cc_addrs, m.delivered_to_addrs,\n"
          "s.state, s.until\n"
          "FROM messages m LEFT JOIN thread_state s ON s.thread = m.thread\n"
          "WHERE m.thread = ?1 ORDER BY m.date ASC";
      break;
    case DetailKind::tags:
      sql =
          "SELECT tag FROM tags\n"
          "WHERE message_id = ?1 AND tag NOT GLOB 'landing:*' AND tag != 'is:pinned'\n"
          "ORDER BY tag";
      break;
    case DetailKind::attachments:
      // The cast sorts part ids as numbers, so 2 comes before 10.
      sql =
          "SELECT part_id, filename, content_type, size, disposition, content_id\n"
          "FROM attachments WHERE message_id = ?1 ORDER BY CAST(part_id AS INTEGER)";
      break;
    case DetailKind::thread_name: sql = "SELECT name FROM thread_name WHERE thread = ?1"; break;
    case DetailKind::thread_note: sql = "SELECT text FROM note WHERE thread = ?1"; break;
  }
  return {std::string(sql), {std::string(id)}};
}

// Takes the sender of the message itself unless it was sent, then that of the conversation's
// newest message that was not sent. The result is NULL when every message was sent.
std::string correspondent(std::string_view thread, std::string_view message) {
  // Refers to the alias `c`, which both subqueries below must give to the messages table.
  constexpr std::string_view kNotSent =
      "NOT EXISTS (SELECT 1 FROM tags d WHERE d.message_id = c.message_id\n"
      "AND d.tag = 'dir:sent')";
  return std::format(
      "COALESCE(\n"
      "(SELECT c.from_addr FROM messages c WHERE c.message_id = {1} AND {2}),\n"
      "(SELECT c.from_addr FROM messages c\n"
      "WHERE (c.thread = {0} OR c.message_id = {1}) AND {2}\n"
      "ORDER BY c.date IS NULL, c.date DESC, c.message_id LIMIT 1))",
      thread, message, kNotSent);
}

// One pinned message marks its whole conversation. The comparison by message id still finds the
// message when its thread is NULL, which equals nothing.
std::string pinned(std::string_view thread, std::string_view message) {
  // CROSS JOIN keeps the conversation's messages as the outer loop: started from the pin tags
  // instead, every row would walk all pins of the bucket.
  return std::format(
      "EXISTS (SELECT 1 FROM messages pm CROSS JOIN tags pt ON pt.message_id = pm.message_id\n"
      "WHERE (pm.thread = {} OR pm.message_id = {})\n"
      "AND pt.tag = 'is:pinned')",
      thread, message);
}

std::string recipient(std::string_view message) {
  // Takes the first line of to_addrs. The appended line feed makes sure that `instr` finds one:
  // for a lone `ab` it gives 3, so two characters are kept.
  constexpr std::string_view kFirstRecipient =
      "substr(sent.to_addrs, 1, instr(sent.to_addrs || char(10), char(10)) - 1)";
  // Prefers the newest name known for that address, then the address itself; an empty address
  // becomes NULL. A message without the `dir:sent` tag yields NULL.
  return std::format(
      "(SELECT COALESCE(\n"
      "(SELECT n.from_name FROM messages n\n"
      "WHERE n.from_addr = {0} AND n.from_name IS NOT NULL\n"
      "ORDER BY n.date IS NULL, n.date DESC LIMIT 1),\n"
      "NULLIF({0}, ''))\n"
      "FROM messages sent\n"
      "WHERE sent.message_id = {1}\n"
      "AND EXISTS (SELECT 1 FROM tags d WHERE d.message_id = sent.message_id\n"
      "AND d.tag = 'dir:sent'))",
      kFirstRecipient, message);
}

}  // namespace zarno::model
