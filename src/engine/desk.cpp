#include "src/engine/desk.hpp"

#include <algorithm>
#include <format>
#include <map>
#include <set>

#include "platform/src/files.hpp"
#include "platform/src/log.hpp"
#include "src/engine/app.hpp"
#include "src/engine/copies.hpp"

namespace zarno::engine::desk {
namespace {

namespace fs = std::filesystem;
namespace files = platform::files;

// What the process knows of the copies, and the lock that orders every change to them.
struct Ledger {
  std::mutex mutex;
  // The folders of the copies this process wrote, which are not left behind.
  std::set<fs::path> owned;
  // The record each of those folders holds, so that a copy unchanged is not written again.
  std::map<fs::path, std::string> written;
};

Ledger& ledger() {
  static Ledger kept;
  return kept;
}

// The folder of every copy of the current workspace; none while no copy is open.
Result<std::optional<fs::path>> root(const app::App& app) {
  const auto& copies = app.copies();
  const auto workspace = app.selected_workspace_id();
  if (!copies || !workspace) return std::optional<fs::path>();
  return std::optional(TRY(copies->directory(*workspace)) / kUnsentFolder);
}

// Whether a folder's name is one of that kind's: its start and then an id in hexadecimal. The
// message's folders have no start, so no other kind's name is theirs.
bool of_kind(std::string_view name, const Kind& kind) {
  if (!name.starts_with(kind.prefix)) return false;
  name.remove_prefix(kind.prefix.size());
  return !name.empty() && std::ranges::all_of(name, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  });
}

}  // namespace

Hold::Hold() : guard_(ledger().mutex) {}

std::string file_name(std::string_view id) {
  std::string name;
  for (const unsigned char byte : id) name += std::format("{:02x}", byte);
  return name;
}

Result<std::optional<fs::path>> folder(const app::App& app, const Kind& kind, std::string_view id) {
  const auto at = TRY(root(app));
  if (!at) return at;
  return std::optional(*at / (std::string(kind.prefix) + file_name(id)));
}

Result<void> write(const Hold&, const app::App& app, const Kind& kind, std::string_view id,
                   std::string_view record, std::vector<Beside> beside) {
  const auto found = TRY(folder(app, kind, id));
  if (!found) return {};
  const auto& dir = *found;
  std::error_code error;
  const bool fresh = !fs::exists(dir, error);
  TRY(files::make_private_folder(dir));
  if (fresh) {
    // A folder removed with its workspace's mail is written whole again.
    ledger().written.erase(dir);
    // The new folder's name lasts only once the folders that hold it are flushed too.
    TRY(files::sync_folder(dir.parent_path()));
    TRY(files::sync_folder(dir.parent_path().parent_path()));
  }
  std::set<std::string> names{std::string(kind.record)};
  for (auto& file : beside) {
    names.insert(file.name);
    if (file.bytes && !fs::exists(dir / file.name, error)) {
      TRY(files::write_atomic(dir / file.name, *file.bytes));
    }
  }
  auto& written = ledger().written[dir];
  if (written != record) {
    TRY(files::write_atomic(dir / kind.record, record));
    written = record;
  }
  ledger().owned.insert(dir);
  // The files no longer kept beside the record go.
  for (const auto& entry : fs::directory_iterator(dir, error)) {
    if (!names.contains(entry.path().filename().string())) fs::remove(entry.path(), error);
  }
  return {};
}

void remove_folder(const Hold&, const fs::path& at) {
  ledger().owned.erase(at);
  ledger().written.erase(at);
  std::error_code error;
  if (!fs::exists(at, error)) return;
  fs::remove_all(at, error);
  if (error) {
    log::error("unsent", "a copy could not be removed",
               {{"folder", at.string()}, {"error", error.message()}});
    return;
  }
  if (auto synced = files::sync_folder(at.parent_path()); !synced) {
    log::error("unsent", synced.error().full());
  }
}

void remove(const Hold& hold, const app::App& app, const Kind& kind, std::string_view id) {
  const auto at = folder(app, kind, id);
  if (!at) {
    log::error("unsent", at.error().full());
  } else if (*at) {
    remove_folder(hold, **at);
  }
}

std::vector<Found> left_behind(const Hold& hold, const app::App& app, const Kind& kind) {
  std::vector<Found> found;
  const auto at = root(app);
  if (!at || !*at) return found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(**at, error)) {
    if (!entry.is_directory(error) || ledger().owned.contains(entry.path()) ||
        !of_kind(entry.path().filename().string(), kind)) {
      continue;
    }
    if (!fs::exists(entry.path() / kind.record, error)) {
      remove_folder(hold, entry.path());
      continue;
    }
    auto record = files::read(entry.path() / kind.record);
    if (!record) {
      log::error("unsent", "a copy could not be read",
                 {{"folder", entry.path().string()}, {"error", record.error().full()}});
      continue;
    }
    found.push_back({.folder = entry.path(), .record = *std::move(record)});
  }
  return found;
}

void take(const Hold&, const fs::path& at) { ledger().owned.insert(at); }

}  // namespace zarno::engine::desk
