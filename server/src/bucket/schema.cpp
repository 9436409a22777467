/*
 * Hands out the embedded SQL scripts of the bucket file and runs the steps that need more than a
 * script: the replica state row, the membership tables with their triggers, and the error for a
 * version that cannot be read.
 */
#include "server/src/bucket/schema.hpp"

#include <format>

#include "model/src/membership.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/bucket/bucket_fulltext.sql.hpp"
#include "server/src/bucket/bucket_main.sql.hpp"
#include "server/src/bucket/bucket_membership.sql.hpp"
#include "server/src/bucket/bucket_second.sql.hpp"

namespace zarno::server::bucket {

std::string_view main_schema() { return embedded::bucket_main_sql; }
std::string_view second_schema() { return embedded::bucket_second_sql; }
std::string_view fulltext_schema() { return embedded::bucket_fulltext_sql; }
std::string_view membership_schema() { return embedded::bucket_membership_sql; }

// The row has the fixed id 1, with a random bucket id and a separate random epoch, and starts at
// revision 0. An ignored insert changes no row, so the result is then false and the stored
// identity stays.
Result<bool> insert_replica_seed(sqlite::Connection& db) {
  auto added =
      TRY(db.run("INSERT OR IGNORE INTO replica_state(id, bucket_id, epoch, revision) "
                 "VALUES (1, lower(hex(randomblob(16))), lower(hex(randomblob(16))), 0)"));
  return added == 1;
}

// The tables are created before the triggers that mark them dirty; a failure in the first script
// skips the second.
Result<void> create_membership(sqlite::Connection& db) {
  TRY(db.run_script(membership_schema()));
  return db.run_script(model::dirty_triggers_sql(""));
}

Error unsupported_version(std::int64_t version) {
  return Error(
      std::format("bucket schema is version {}; this server needs version {}. Delete the "
                  "bucket file and add the accounts again.",
                  version, Bucket::kSchemaVersion));
}

}  // namespace zarno::server::bucket
