/*
 * Supplies the bucket tests with messages, bucket files and a text form of the membership tables.
 * `membership_rows` shows what commits have kept up to date, and `rebuilt_membership_rows` shows
 * the same tables built afresh from the active workflow, so a test can compare the two.
 */
#include "server/tests/bucket/bucket_fixture.hpp"

#include <algorithm>

#include "model/src/membership.hpp"
#include "server/src/bucket/commit.hpp"

namespace zarno::server::testing {

NormalizedMessage received(std::string id, std::string from, std::string thread, std::int64_t date,
                           std::string body) {
  NormalizedMessage message;
  message.message_id = std::move(id);
  message.account = "a";
  message.from_addr = std::move(from);
  message.to_addrs = {"me@example.org"};
  message.subject = "About " + thread;
  message.date = date;
  message.body_text = std::move(body);
  message.raw_size = 100;
  message.tags = {"thread:" + thread, "dir:received", "account:a", "folder:INBOX"};
  return message;
}

Result<void> merge_unless_same(Bucket& bucket, std::string_view source, std::string_view target) {
  auto merged = bucket.merge_thread(source, target);
  // Recognised by the start of the error text, so a change of that wording would turn this case
  // into a failure.
  if (!merged && merged.error().text().starts_with("cannot merge a thread into itself")) return {};
  return merged;
}

Bucket BucketFile::open() const { return must(Bucket::open(path(), "key")); }

std::vector<std::string> membership_rows(Bucket& bucket) {
  std::vector<std::string> rows;
  // The leading word keeps the three tables apart in one list. A null date becomes '-', since
  // joining null to text would make the whole row null. Counts that are all zero are left out, so
  // a view with such a row equals one with none.
  for (std::string_view sql : {
           "SELECT 'member ' || view || ' ' || message_id || ' ' || ifnull(date, '-') || ' ' || "
           "thread || ' ' || attachments FROM view_members",
           "SELECT 'thread ' || view || ' ' || thread || ' ' || message_id || ' ' || "
           "ifnull(date, '-') || ' ' || count || ' ' || has_unread || ' ' || has_attachment "
           "FROM view_threads",
           "SELECT 'count ' || view || ' ' || messages || ' ' || threads || ' ' || "
           "unread_threads || ' ' || attachments FROM view_counts "
           "WHERE messages != 0 OR threads != 0 OR unread_threads != 0 OR attachments != 0",
       }) {
    auto part = texts(bucket, sql);
    rows.insert(rows.end(), part.begin(), part.end());
  }
  // The queries give no order, so sorting is what makes two lists comparable.
  std::ranges::sort(rows);
  return rows;
}

std::vector<std::string> rebuilt_membership_rows(Bucket& bucket) {
  auto& db = bucket.connection();
  auto write = must(bucket.begin_write());
  auto workflow = must(bucket::active_workflow(db));
  must(bucket::execute_queries(db, must(model::membership_rebuild(workflow))));
  // Read on the connection that holds the open write, which sees its own uncommitted rows.
  auto rows = membership_rows(bucket);
  return rows;  // The write rolls back as it goes.
}

std::vector<std::string> texts(Bucket& bucket, std::string_view sql) {
  return must(bucket.connection().query<std::string>(sql));
}

}  // namespace zarno::server::testing
