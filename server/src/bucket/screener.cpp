/*
 * Stores screener verdicts per sender and lists the senders whose mail sits in Requests. A verdict
 * change passes through set_sender_verdict, which updates the row and, except for "in", also
 * removes the sender's route and the user's placements; the Bucket methods wrap it in a write and
 * commit. The listing parses the query once, counts the senders, reads one page of them, and then
 * fills in each row with queries limited to that sender.
 */
#include "server/src/bucket/screener.hpp"

#include <format>

#include "model/src/query.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/bucket/sender_routes.hpp"

namespace zarno::server {
namespace {

// The request messages that match the query: members of the materialised Requests view.
constexpr std::string_view kRequestScope =
    "view_members v JOIN messages m ON m.message_id = v.message_id\n"
    "WHERE v.view = 'requests' AND m.from_addr IS NOT NULL AND ({})";

// The same for one sender, bound first: read from the sender's messages outwards, since one
// sender has few of the many request messages.
constexpr std::string_view kSenderScope =
    "messages m INDEXED BY messages_by_sender\n"
    "CROSS JOIN view_members v ON v.view = 'requests' AND v.message_id = m.message_id\n"
    "WHERE m.from_addr = ? AND ({})";

// The sender first, then the query's parameters.
std::vector<std::string> sender_params(std::string_view sender, const model::SqlQuery& query) {
  // The placeholders are filled in order, and the sender's stands before the query's condition in
  // kSenderScope.
  std::vector<std::string> params{std::string(sender)};
  params.insert(params.end(), query.params.begin(), query.params.end());
  return params;
}

// The conversation count and newest date come from the page query; the other details take four
// more queries over the same scope, so a page of 50 senders runs 200 of these.
Result<RequestSender> request_sender(sqlite::Connection& db, const model::SqlQuery& query,
                                     std::string sender, std::int64_t conversations,
                                     std::optional<std::int64_t> last) {
  const auto scope = std::format(kSenderScope, query.sql);
  // The parameters copy the sender, so this has to come before the sender is moved into the row.
  const auto params = sender_params(sender, query);
  RequestSender row{std::move(sender), {}, conversations, last, {}, {}, {}};
  // The scope ends in a WHERE clause with the query in parentheses, so a further AND narrows the
  // whole of it even when the query contains an OR.
  row.name = TRY(db.optional<std::string>(
      std::format("SELECT m.from_name FROM {}\nAND m.from_name IS NOT NULL AND m.from_name != ''\n"
                  "ORDER BY m.date DESC LIMIT 1",
                  scope),
      params));
  // Grouping lists a repeated subject once, at its newest date: A on days 1 and 5 and B on day 3
  // give A, then B.
  row.subjects =
      TRY(db.query<std::string>(std::format("SELECT m.subject FROM {}\nAND m.subject IS NOT NULL\n"
                                            "GROUP BY m.subject ORDER BY MAX(m.date) DESC LIMIT 3",
                                            scope),
                                params));
  row.tags = TRY(db.query<std::string>(
      std::format(
          "SELECT DISTINCT tag FROM tags\nWHERE message_id IN (SELECT m.message_id FROM {})\n"
          "AND tag NOT GLOB 'landing:*' AND tag NOT GLOB 'thread:*'\n"
          "AND tag != 'is:pinned'\nORDER BY tag",
          scope),
      params));
  row.accounts = TRY(db.query<std::string>(
      std::format("SELECT DISTINCT m.account FROM {}\nORDER BY m.account", scope), params));
  return row;
}

}  // namespace

namespace bucket {

Result<void> forget_verdict(sqlite::Connection& db, std::string_view sender) {
  TRY(db.run("DELETE FROM screener WHERE sender = ?1", sender));
  return {};
}

Result<void> store_verdict(sqlite::Connection& db, std::string_view sender,
                           std::string_view verdict) {
  TRY(
      db.run("INSERT INTO screener(sender, verdict) VALUES (?1, ?2) "
             "ON CONFLICT(sender) DO UPDATE SET verdict=excluded.verdict",
             sender, verdict));
  return {};
}

// The text is not checked here: whatever is not "pending" is stored as given, and whatever is
// neither "pending" nor "in" goes on to the removals below.
Result<void> set_sender_verdict(sqlite::Connection& db, std::string_view sender,
                                std::string_view verdict) {
  if (verdict == "pending") {
    TRY(forget_verdict(db, sender));
  } else {
    TRY(store_verdict(db, sender, verdict));
    if (verdict == "in") return {};
  }
  TRY(delete_route(db, sender));
  // The condition goes by conversation, so a placement on another person's message is removed too
  // when the sender wrote in the same conversation.
  TRY(db.run(std::format("DELETE FROM tags WHERE {}", kSenderUserLandings), sender));
  return {};
}

}  // namespace bucket

// Pending is the absence of a row, so it is refused before a write begins; clear_verdict is the
// way back to it.
Result<void> Bucket::set_verdict(std::string_view sender, model::Verdict verdict) {
  if (verdict == model::Verdict::pending) {
    return fail("pending means no screener verdict and cannot be stored");
  }
  auto write = TRY(begin_write());
  TRY(bucket::set_sender_verdict(db_, sender, model::verdict_name(verdict)));
  return commit(std::move(write));
}

Result<void> Bucket::clear_verdict(std::string_view sender) {
  auto write = TRY(begin_write());
  TRY(bucket::set_sender_verdict(db_, sender, "pending"));
  return commit(std::move(write));
}

// A missing row reads as pending. Stored text other than "in" or "out", even "pending", is an
// error rather than a default.
Result<model::Verdict> Bucket::sender_verdict(std::string_view sender) {
  auto stored =
      TRY(db_.optional<std::string>("SELECT verdict FROM screener WHERE sender = ?1", sender));
  if (!stored) return model::Verdict::pending;
  if (*stored == "in") return model::Verdict::in;
  if (*stored == "out") return model::Verdict::out;
  return fail(std::format("invalid stored screener verdict {}", quoted(*stored)));
}

Result<RequestSenderPage> Bucket::request_senders(std::string_view q, std::uint32_t offset,
                                                  std::uint32_t limit) {
  const auto query = TRY(model::Query::parse(q)).sql();
  const auto scope = std::format(kRequestScope, query.sql);
  RequestSenderPage page;
  // The total ignores limit and offset, so a page past the end has no rows but still reports the
  // full number.
  page.total = TRY(db_.one<std::int64_t>(
      std::format("SELECT COUNT(DISTINCT m.from_addr) FROM {}", scope), query.params));
  // The address settles equal dates, which keeps the order definite from page to page. Senders
  // whose messages have no date come last, since SQLite sorts NULL lowest. Limit and offset are
  // bound as text, which SQLite converts to integers here.
  auto senders = TRY(db_.query<std::string, std::int64_t, std::optional<std::int64_t>>(
      std::format("SELECT m.from_addr, COUNT(DISTINCT v.thread), MAX(m.date) FROM {}\n"
                  "GROUP BY m.from_addr ORDER BY MAX(m.date) DESC, m.from_addr LIMIT ? OFFSET ?",
                  scope),
      query.params, std::to_string(limit), std::to_string(offset)));
  for (auto& [sender, conversations, last] : senders) {
    page.rows.push_back(TRY(request_sender(db_, query, std::move(sender), conversations, last)));
  }
  return page;
}

}  // namespace zarno::server
