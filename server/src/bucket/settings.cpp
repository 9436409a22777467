/*
 * Reads and writes the workspace preferences, kept as JSON text in the settings row with id 1, and
 * the push devices, kept one row per token. Preferences are replaced whole, never merged.
 */
#include "server/src/bucket/settings.hpp"

#include <format>

#include "server/src/bucket/bucket.hpp"

namespace zarno::server {

Result<void> bucket::store_prefs(sqlite::Connection& db, const json::Value& prefs) {
  TRY(
      db.run("INSERT INTO settings(id, prefs) VALUES (1, ?1) "
             "ON CONFLICT(id) DO UPDATE SET prefs=excluded.prefs",
             json::write(prefs)));
  return {};
}

Result<bucket::Settings> Bucket::settings() {
  // The outer optional is empty when there is no row, the inner one when the column is NULL; both,
  // like empty text, give default settings.
  auto stored =
      TRY(db_.optional<std::optional<std::string>>("SELECT prefs FROM settings WHERE id = 1"));
  bucket::Settings settings;
  if (!stored || !*stored || (*stored)->empty()) return settings;
  auto prefs = TRY(json::parse(**stored));
  // Text that parses to another JSON type, such as an array, is an error and does not fall back to
  // the defaults.
  if (!prefs.is_object()) {
    return fail(std::format("invalid type: {}, expected a map", json::describe(prefs)));
  }
  settings.prefs = std::move(prefs);
  return settings;
}

Result<void> Bucket::set_settings(const json::Value& prefs) {
  auto write = TRY(begin_write());
  TRY(bucket::store_prefs(db_, prefs));
  return commit(std::move(write));
}

Result<void> Bucket::add_push_device(std::string_view token, std::string_view platform) {
  // A token registered again keeps its single row and takes the new platform.
  TRY(
      db_.run("INSERT INTO push_devices(token, platform) VALUES (?1, ?2) "
              "ON CONFLICT(token) DO UPDATE SET platform = excluded.platform",
              token, platform));
  return {};
}

Result<void> Bucket::remove_push_device(std::string_view token) {
  TRY(db_.run("DELETE FROM push_devices WHERE token = ?1", token));
  return {};
}

}  // namespace zarno::server
