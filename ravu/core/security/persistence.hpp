#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/src/error.hpp"
#include "platform/src/json/record.hpp"
#include "platform/src/json/value.hpp"

// An application's small JSON documents, kept under its own directory below the user's config,
// data or cache root: written whole through a temporary sibling and a rename, read back with a
// byte cap, wrapped as {"version":N,"payload":...} and brought up to date by migration steps.
// Nothing here keeps state or holds a lock; any thread may call any of it, but two saves of one
// document at the same moment must be ordered by their caller.
namespace ravu::persistence {

// The kind of every error here. The texts are the kind's name ("PathTraversal"), except for
// `migration` (the step's text), `io` (the system's text) and `json` (the reader's text).
enum class PersistenceError {
  path_traversal,
  invalid_relative_path,
  home_directory_unavailable,
  invalid_document_envelope,
  invalid_document_version,
  unsupported_document_version,
  missing_document_migration,
  migration,
  stream_too_long,
  io,
  json,
};

// Which base directory a path lies under.
enum class PersistenceRoot { config, data, cache };

// A document type: where it lives, how large it may be, and its current version.
struct DocumentSpec {
  std::string relative_path;
  std::uint64_t max_bytes = 0;
  std::uint32_t current_version = 1;
  PersistenceRoot root = PersistenceRoot::config;
};

// One step that brings a payload from one version to a later one. A failing step gives an error
// of kind `migration` with its own text.
struct DocumentMigration {
  std::function<Result<void>(json::Value& payload)> migrate;
  std::uint32_t from = 0;
  std::uint32_t to = 0;
};

// A document as loaded: its payload after migration, the version the file held and the version
// reached. Both flags are set once a migration step has run.
struct LoadedDocument {
  json::Value payload;
  std::uint32_t stored_version = 0;
  std::uint32_t version = 0;
  bool migrated = false;
  bool needs_save = false;
};

// A relative path made safe: "/" and "\" both separate, empty and "." segments are dropped, and
// the rest is joined with "/". An absolute path or a ".." segment is `path_traversal`; an empty
// text, a NUL byte or nothing left is `invalid_relative_path`.
Result<std::string> normalize_relative_path(std::string_view text);

// The file's bytes, none when it does not exist, `stream_too_long` when it holds more than
// `max_bytes`; never reads more than one byte past the cap.
Result<std::optional<std::string>> read_capped(const std::filesystem::path& path,
                                               std::uint64_t max_bytes);

// Writes the bytes to `temporary`, flushes them and renames it over `target`, creating the
// target's folder first. On failure the temporary file is removed and the target is untouched.
Result<void> write_through(const std::filesystem::path& target,
                           const std::filesystem::path& temporary, std::string_view bytes);

// `write_through` by way of the target's name with ".tmp" appended.
Result<void> write_atomic(const std::filesystem::path& path, std::string_view bytes);

// The document file's form: {"version": version, "payload": payload}, in this order.
json::Value envelope(std::uint32_t version, json::Value payload);

// An application namespace below the three roots. Cheap to build; built where it is used.
struct PersistenceManager {
  // A relative path, normally the application's identifier.
  std::string namespace_path;
  std::optional<std::filesystem::path> config_root_override;
  std::optional<std::filesystem::path> data_root_override;
  std::optional<std::filesystem::path> cache_root_override;

  // The namespace's directory under the root: the override, else the root's XDG variable when
  // set and not empty, else HOME with ".config", ".local/share" or ".cache". Creates nothing.
  Result<std::filesystem::path> namespace_root_path(PersistenceRoot root) const;
  // The same directory, created with its parents when missing.
  Result<std::filesystem::path> ensure_namespace_root(PersistenceRoot root) const;
  // A file below the namespace's directory; the namespace is checked first.
  Result<std::filesystem::path> resolve_path(PersistenceRoot root,
                                             std::string_view relative_path) const;
  // Writes the value as compact JSON to the file, atomically.
  Result<void> write_atomic(PersistenceRoot root, std::string_view relative_path,
                            const json::Value& value) const;

  // The document brought to the current version by the first matching step for each version
  // reached; none when its file does not exist. A file that is too large, is no envelope, has a
  // bad or newer version, or lacks a step is reported, never repaired.
  Result<std::optional<LoadedDocument>> load_document(
      const DocumentSpec& spec, std::span<const DocumentMigration> migrations) const;

  // Saves the record wrapped at the spec's current version.
  template <class T>
  Result<void> save_document(const DocumentSpec& spec, const T& record) const {
    return save_value(spec, json::to_value(record));
  }
  Result<void> save_value(const DocumentSpec& spec, json::Value payload) const;
};

}  // namespace ravu::persistence
