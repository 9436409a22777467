/*
 * Stores versioned JSON documents below per-user config, data and cache directories. A root and a
 * relative path are first turned into a full path, with both the namespace and the relative part
 * normalized so that neither can climb out by "..". Saving wraps the payload with its version,
 * creates missing directories and hands the bytes to an atomic write. Loading goes the other way:
 * a size-capped read, parsing, envelope and version checks, then migrations in memory until the
 * current version is reached.
 */
#include "ravu/core/security/persistence.hpp"

#include <cerrno>
#include <system_error>

#include <boost/json/object.hpp>
#include <fcntl.h>
#include <unistd.h>

#include "platform/src/descriptor.hpp"
#include "platform/src/environment.hpp"
#include "platform/src/files.hpp"

namespace ravu::persistence {
namespace {

// The enumerator's value is the index into `names`, so the table must keep the order of the
// enumeration, and a new kind needs its name at the same position.
std::unexpected<Error> refuse(PersistenceError kind) {
  constexpr std::string_view names[] = {"PathTraversal",
                                        "InvalidRelativePath",
                                        "HomeDirectoryUnavailable",
                                        "InvalidDocumentEnvelope",
                                        "InvalidDocumentVersion",
                                        "UnsupportedDocumentVersion",
                                        "MissingDocumentMigration",
                                        "Migration",
                                        "StreamTooLong",
                                        "Io",
                                        "Json"};
  return fail(kind, std::string(names[static_cast<std::size_t>(kind)]));
}

// Files every system failure under the one kind `io` and keeps the cause only as text.
std::unexpected<Error> io_failure(const Error& cause) {
  return fail(PersistenceError::io, cause.full());
}

std::unexpected<Error> io_failure(int number) { return io_failure(os_error(number)); }

// Where one root may come from, in falling priority. It borrows the manager's override by
// reference and so must not outlive it.
struct RootPlace {
  const std::optional<std::filesystem::path>& override_path;
  const char* variable;
  const char* fallback;
};

}  // namespace

Result<std::string> normalize_relative_path(std::string_view text) {
  // A NUL would cut the path short once it is passed to the system as a C string.
  if (text.empty() || text.contains('\0')) return refuse(PersistenceError::invalid_relative_path);
  // Joining an absolute path to a base with `/` would discard the base.
  if (text.starts_with('/')) return refuse(PersistenceError::path_traversal);
  std::string normal;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view segment = text.substr(start, end - start);
    if (segment == "..") return refuse(PersistenceError::path_traversal);
    // Empty and "." segments vanish and separators become "/", so "a//./b\c" gives "a/b/c". A ".."
    // is refused outright, even where it would stay inside, as in "a/../b".
    if (!segment.empty() && segment != ".") {
      if (!normal.empty()) normal += '/';
      normal += segment;
    }
    start = end + 1;
  }
  // Texts such as "." or "./" name nothing below the root.
  if (normal.empty()) return refuse(PersistenceError::invalid_relative_path);
  return normal;
}

Result<std::optional<std::string>> read_capped(const std::filesystem::path& path,
                                               std::uint64_t max_bytes) {
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) {
    // A file that does not exist is an empty result, not an error; other open failures are errors.
    if (errno == ENOENT) return std::nullopt;
    return io_failure(errno);
  }
  // Reading one byte beyond the cap tells a full file from one too long: with a cap of 100, at
  // most 101 bytes are read, and 101 is refused. At the largest value, adding one would wrap to 0
  // and nothing would be read.
  std::uint64_t limit = max_bytes == UINT64_MAX ? max_bytes : max_bytes + 1;
  std::string bytes;
  char buffer[16384];
  while (bytes.size() < limit) {
    std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, limit - bytes.size()));
    ssize_t got = ::read(file.get(), buffer, want);
    if (got < 0) {
      // A signal interrupted the read before any data came, so it is tried again.
      if (errno == EINTR) continue;
      return io_failure(errno);
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  if (bytes.size() > max_bytes) return refuse(PersistenceError::stream_too_long);
  return bytes;
}

Result<void> write_through(const std::filesystem::path& target,
                           const std::filesystem::path& temporary, std::string_view bytes) {
  // A bare file name has no parent directory to create.
  if (target.has_parent_path()) {
    std::error_code error;
    std::filesystem::create_directories(target.parent_path(), error);
    if (error) return io_failure(error.value());
  }
  auto written = files::write_atomic(target, bytes, {.temporary = temporary});
  if (!written) return io_failure(written.error());
  return {};
}

Result<void> write_atomic(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::path temporary = path;
  // Appends to the whole name, "a.json" to "a.json.tmp", so the temporary file lies in the
  // target's directory.
  temporary += ".tmp";
  return write_through(path, temporary, bytes);
}

// `load_document` requires both of these keys, so the two must change together.
json::Value envelope(std::uint32_t version, json::Value payload) {
  json::Object object;
  object.emplace("version", version);
  object.emplace("payload", std::move(payload));
  return object;
}

Result<std::filesystem::path> PersistenceManager::namespace_root_path(PersistenceRoot root) const {
  // Checked before any root is chosen, so a bad namespace fails the same way whatever the
  // environment holds.
  std::string normal = TRY(normalize_relative_path(namespace_path));
  RootPlace place = root == PersistenceRoot::config
                        ? RootPlace{config_root_override, "XDG_CONFIG_HOME", ".config"}
                    : root == PersistenceRoot::data
                        ? RootPlace{data_root_override, "XDG_DATA_HOME", ".local/share"}
                        : RootPlace{cache_root_override, "XDG_CACHE_HOME", ".cache"};
  std::filesystem::path base;
  // The override wins, then the XDG variable, then HOME with the fallback. With HOME "/home/u", no
  // override or variable, and namespace "app", the config root is "/home/u/.config/app". Nothing
  // is created on disk here.
  if (place.override_path) {
    base = *place.override_path;
  } else if (const char* variable = platform::nonempty_variable(place.variable)) {
    base = variable;
  } else if (const char* home = platform::nonempty_variable("HOME")) {
    base = std::filesystem::path(home) / place.fallback;
  } else {
    return refuse(PersistenceError::home_directory_unavailable);
  }
  return base / normal;
}

Result<std::filesystem::path> PersistenceManager::ensure_namespace_root(
    PersistenceRoot root) const {
  std::filesystem::path path = TRY(namespace_root_path(root));
  std::error_code error;
  // A directory that already exists is no error, so repeated calls are fine.
  std::filesystem::create_directories(path, error);
  if (error) return io_failure(error.value());
  return path;
}

Result<std::filesystem::path> PersistenceManager::resolve_path(
    PersistenceRoot root, std::string_view relative_path) const {
  std::filesystem::path base = TRY(namespace_root_path(root));
  return base / TRY(normalize_relative_path(relative_path));
}

Result<void> PersistenceManager::write_atomic(PersistenceRoot root, std::string_view relative_path,
                                              const json::Value& value) const {
  std::filesystem::path path = TRY(resolve_path(root, relative_path));
  // The qualifier is needed: inside the class, the member of the same name hides the free
  // function.
  return persistence::write_atomic(path, json::write(value));
}

// Stamps the payload with the current version without looking at it, so the caller must pass it in
// that version's shape.
Result<void> PersistenceManager::save_value(const DocumentSpec& spec, json::Value payload) const {
  return write_atomic(spec.root, spec.relative_path,
                      envelope(spec.current_version, std::move(payload)));
}

Result<std::optional<LoadedDocument>> PersistenceManager::load_document(
    const DocumentSpec& spec, std::span<const DocumentMigration> migrations) const {
  std::filesystem::path path = TRY(resolve_path(spec.root, spec.relative_path));
  std::optional<std::string> bytes = TRY(read_capped(path, spec.max_bytes));
  if (!bytes) return std::nullopt;
  auto parsed = json::parse(*bytes);
  if (!parsed) return fail(PersistenceError::json, parsed.error().text());
  const json::Object* object = parsed->if_object();
  if (!object || !object->contains("version") || !object->contains("payload")) {
    return refuse(PersistenceError::invalid_document_envelope);
  }
  const json::Value& version = object->at("version");
  // An integer may be held as signed or unsigned. Zero, negative, fractional and non-numeric
  // versions leave 0, which the range check refuses.
  std::uint64_t stored = 0;
  if (version.is_uint64()) {
    stored = version.get_uint64();
  } else if (version.is_int64() && version.get_int64() > 0) {
    stored = static_cast<std::uint64_t>(version.get_int64());
  }
  if (stored < 1 || stored > UINT32_MAX) return refuse(PersistenceError::invalid_document_version);
  // A document from a newer version is refused, since migrations only go upward.
  if (stored > spec.current_version) return refuse(PersistenceError::unsupported_document_version);

  // Both numbers start as the stored version; the migrations advance `version`, while the other
  // keeps what the file held.
  LoadedDocument loaded{object->at("payload"), static_cast<std::uint32_t>(stored),
                        static_cast<std::uint32_t>(stored)};
  while (loaded.version < spec.current_version) {
    const DocumentMigration* step = nullptr;
    for (const DocumentMigration& migration : migrations) {
      // The first fitting entry in the list wins. Requiring `to` to be greater makes each round
      // advance, so the loop ends. From version 1 to 3, the steps 1 to 2 and 2 to 3 take two
      // rounds.
      if (migration.from == loaded.version && migration.to > loaded.version) {
        step = &migration;
        break;
      }
    }
    if (!step) return refuse(PersistenceError::missing_document_migration);
    auto migrated = step->migrate(loaded.payload);
    // A failed step ends the load with the migration's own error; the file has not been touched.
    if (!migrated) return fail(std::move(migrated).error());
    loaded.version = step->to;
    // Nothing is written back here; the flags tell the caller that the file still holds the old
    // form.
    loaded.migrated = loaded.needs_save = true;
  }
  return loaded;
}

}  // namespace ravu::persistence
