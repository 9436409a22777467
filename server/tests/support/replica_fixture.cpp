/*
 * Puts buckets into a known state for replica tests and reads the outcome back as plain lines. The
 * SQL helpers write straight through the bucket's connection, and a failing statement goes to
 * must(). The message builder only fills in a record and stores nothing.
 */
#include "server/tests/support/replica_fixture.hpp"

#include <format>

#include "server/src/bucket/storage.hpp"

namespace zarno::server::bucket::replica {

std::string describe(const ReplicaError& error) {
  return std::format("{} ({}): {}", error.code, error.status(), error.message);
}

}  // namespace zarno::server::bucket::replica

namespace zarno::server::testing {

Bucket ReplicaFiles::open(std::string_view name) const {
  // The same name leads to the same file within one ReplicaFiles, so a bucket can be opened again
  // by name: "source" is source.db in the folder. Each open passes the same key.
  return must(Bucket::open(path(name), "key"));
}

std::string ReplicaFiles::path(std::string_view name) const {
  return (dir_ / std::format("{}.db", name)).string();
}

NormalizedMessage arriving(std::string id, std::string from, std::string thread,
                           std::optional<std::int64_t> date) {
  NormalizedMessage message;
  message.message_id = std::move(id);
  message.account = "a";
  message.from_addr = std::move(from);
  message.to_addrs = {"me@example.org"};
  message.subject = "About " + thread;
  message.date = date;
  message.body_text = "hello";
  message.raw_size = 100;
  message.tags = {"thread:" + thread, "dir:received", "account:a", "folder:INBOX"};
  return message;
}

void run_sql(Bucket& bucket, std::string_view script) {
  must(bucket.connection().run_script(script));
}

void store_held(Bucket& bucket, std::string_view id, std::string_view account,
                provider::ProviderRef handle) {
  auto& db = bucket.connection();
  // ?1 is bound once and used twice, so the message's id is also its thread and each stored
  // message is a conversation of its own.
  must(
      db.run("INSERT INTO messages(message_id, account, from_addr, date, raw_size, thread, "
             "ingested_at) VALUES (?1, ?2, 'ann@x', 100, 100, ?1, '2026-01-01T00:00:00Z')",
             id, account));
  for (auto tag : {"folder:INBOX", "role:inbox", "dir:received"}) {
    must(db.run("INSERT INTO tags(message_id, tag) VALUES (?1, ?2)", id, tag));
  }
  must(bucket::store_provider_ref(db, id, handle));
}

std::vector<std::string> gestures_shown(Bucket& bucket) {
  std::vector<std::string> shown;
  for (const auto query : {
           "SELECT 'seen ' || message_id FROM seen",
           "SELECT 'pin ' || message_id FROM tags WHERE tag = 'is:pinned'",
           "SELECT message_id || ' ' || tag FROM tags WHERE tag LIKE 'landing:user:%' OR tag "
           "LIKE 'role:%'",
           "SELECT 'screener ' || sender || ' ' || verdict FROM screener",
           "SELECT 'note ' || thread || ' ' || text FROM note",
       }) {
    // Each query yields a single text column, so ORDER BY 1 sorts by the finished line. Sorting is
    // within one query only: "seen b" still comes before "pin a". A message from store_held shows
    // up here too, through its role:inbox tag.
    for (auto& line :
         must(bucket.connection().query<std::string>(std::string(query) + " ORDER BY 1"))) {
      shown.push_back(std::move(line));
    }
  }
  return shown;
}

}  // namespace zarno::server::testing
