/*
 * Writes and reads the bucket's tables straight through its connection, so that setup and checks
 * do not pass through the actions under test. A test puts rows in, calls the bucket, then compares
 * the state read back as lines of text. Both sides share the fixture's one bucket until a test
 * reopens it.
 */
#include "server/tests/action/action_fixture.hpp"

#include <format>

#include "server/src/bucket/storage.hpp"

namespace zarno::server::testing {

void ActionTest::add_message(std::string_view id, std::string_view thread, std::string_view from,
                             std::int64_t date, std::vector<std::string> tags,
                             std::optional<provider::ProviderRef> handle) {
  auto& db = bucket_.connection();
  // `ingested_at` is derived from `date`, taken as Unix seconds: 100 becomes
  // 1970-01-01T00:01:40.000Z.
  must(db.run(
      "INSERT INTO messages(message_id, account, from_addr, date, raw_size, thread, ingested_at) "
      "VALUES (?1, 'a', ?2, ?3, 100, ?4, strftime('%Y-%m-%dT%H:%M:%fZ', ?3, 'unixepoch'))",
      id, from, date, thread));
  tags.push_back("dir:received");
  tags.push_back(std::format("thread:{}", thread));
  for (const auto& tag : tags) {
    must(db.run("INSERT INTO tags(message_id, tag) VALUES (?1, ?2)", id, tag));
  }
  if (handle) must(bucket::store_provider_ref(db, id, handle));
}

void ActionTest::sql(std::string_view script) { must(bucket_.connection().run_script(script)); }

std::vector<std::string> ActionTest::texts(std::string_view query) {
  return must(bucket_.connection().query<std::string>(query));
}

std::vector<std::string> ActionTest::shown(std::string_view thread) {
  auto& db = bucket_.connection();
  // Tags are sorted after pins are rewritten, so `pin/user` falls between `folder:` and `role:`
  // tags. `ifnull` matters for a message with no tag left: concatenating NULL would turn its whole
  // line into NULL.
  auto lines = must(db.query<std::string>(
      "SELECT m.message_id || ' ' || "
      "CASE WHEN EXISTS (SELECT 1 FROM seen s WHERE s.message_id = m.message_id) "
      "THEN 'seen' ELSE 'unseen' END || "
      "ifnull((SELECT ' ' || group_concat(t, ' ') FROM (SELECT CASE WHEN tag = 'is:pinned' "
      "THEN 'pin/' || source ELSE tag END AS t FROM tags WHERE message_id = m.message_id "
      "AND tag != 'dir:received' AND tag NOT GLOB 'thread:*' ORDER BY t)), '') "
      "FROM messages m WHERE m.thread = ?1 ORDER BY m.message_id",
      thread));
  for (auto& line : must(db.query<std::string>(
           "SELECT 'note ' || text FROM note WHERE thread = ?1 "
           "UNION ALL SELECT 'name ' || name FROM thread_name WHERE thread = ?1 "
           "UNION ALL SELECT 'state ' || state || ifnull(' until ' || until, '') "
           "FROM thread_state WHERE thread = ?1",
           thread))) {
    lines.push_back(std::move(line));
  }
  return lines;
}

// The new bucket is opened before it replaces the old one, so for a moment both have the file
// open.
void ActionTest::reopen() { bucket_ = must(Bucket::open((dir_ / "bucket.db").string(), "key")); }

}  // namespace zarno::server::testing
