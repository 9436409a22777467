#include "server/tests/support/replica_fixture.hpp"

#include <format>

namespace zarno::server::bucket::replica {

std::string describe(const ReplicaError& error) {
  return std::format("{} ({}): {}", error.code, error.status(), error.message);
}

}  // namespace zarno::server::bucket::replica

namespace zarno::server::testing {

Bucket ReplicaFiles::open(std::string_view name) const {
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
    for (auto& line :
         must(bucket.connection().query<std::string>(std::string(query) + " ORDER BY 1"))) {
      shown.push_back(std::move(line));
    }
  }
  return shown;
}

}  // namespace zarno::server::testing
