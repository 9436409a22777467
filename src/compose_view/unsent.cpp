#include "src/compose_view/unsent.hpp"

#include <filesystem>
#include <format>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "platform/src/async/blocking.hpp"
#include "platform/src/files.hpp"
#include "platform/src/json/record.hpp"
#include "platform/src/log.hpp"
#include "src/compose_view/compose_view.hpp"
#include "src/engine/app.hpp"
#include "src/engine/copies.hpp"
#include "src/engine/main_window.hpp"

namespace zarno::compose_view::unsent {

constexpr auto json_enumeration(Stage) {
  return json::enumeration<Stage>(
      {{Stage::writing, "writing"}, {Stage::queued, "queued"}, {Stage::sending, "sending"}});
}

namespace {

namespace fs = std::filesystem;
namespace files = platform::files;

constexpr std::string_view kRecord = "message.json";

// What a copy keeps of its message: what a draft keeps, and how far the message had come. The
// attachments' bytes lie in files of their own beside it.
struct Record {
  Stage stage = Stage::writing;
  std::string id;
  std::optional<std::string> message_id;
  server::api::DraftRequest draft;

  static constexpr auto fields =
      json::fields(json::field("stage", &Record::stage), json::field("id", &Record::id),
                   json::field("message_id", &Record::message_id).omit_empty(),
                   json::field("draft", &Record::draft));
};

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

// A file name for any id: its bytes in hexadecimal.
std::string file_name(std::string_view id) {
  std::string name;
  for (const unsigned char byte : id) name += std::format("{:02x}", byte);
  return name;
}

// The folder of the copies of the current workspace; none while no copy is open.
Result<std::optional<fs::path>> folder(const app::App& app) {
  const auto& copies = app.copies();
  const auto workspace = app.selected_workspace_id();
  if (!copies || !workspace) return std::optional<fs::path>();
  return std::optional(TRY(copies->directory(*workspace)) / engine::kUnsentFolder);
}

// The record of the message at that stage: what its draft keeps, copied once.
Record record_of(Stage stage, const compose::Message& message) {
  return {.stage = stage,
          .id = message.id,
          .message_id = message.message_id,
          .draft = draft_request(message)};
}

Result<void> write_at(const fs::path& dir, Record record) {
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
  std::set<std::string> names{std::string(kRecord)};
  for (auto& attachment : record.draft.attachments) {
    const auto name = file_name(attachment.id);
    names.insert(name);
    if (!attachment.content) continue;
    // An attachment's bytes never change under its id: they are written once.
    if (!fs::exists(dir / name, error)) TRY(files::write_atomic(dir / name, *attachment.content));
    attachment.content.reset();
  }
  const auto text = json::write(record);
  auto& written = ledger().written[dir];
  if (written != text) {
    TRY(files::write_atomic(dir / kRecord, text));
    written = text;
  }
  ledger().owned.insert(dir);
  // The bytes of attachments taken off the message since go with them.
  for (const auto& entry : fs::directory_iterator(dir, error)) {
    if (!names.contains(entry.path().filename().string())) fs::remove(entry.path(), error);
  }
  return {};
}

void remove_at(const fs::path& dir) {
  ledger().owned.erase(dir);
  ledger().written.erase(dir);
  std::error_code error;
  if (!fs::exists(dir, error)) return;
  fs::remove_all(dir, error);
  if (error) {
    log::error("unsent", "a copy could not be removed",
               {{"folder", dir.string()}, {"error", error.message()}});
    return;
  }
  if (auto synced = files::sync_folder(dir.parent_path()); !synced) {
    log::error("unsent", synced.error().full());
  }
}

Result<Copy> read_at(const fs::path& dir) {
  const auto text = TRY(files::read(dir / kRecord));
  auto record = json::read<Record>(text);
  if (!record) return fail(record.error().text());
  for (auto& attachment : record->draft.attachments) {
    const auto file = dir / file_name(attachment.id);
    std::error_code error;
    // An attachment of a stored draft has its bytes in the store, not here.
    if (fs::exists(file, error)) attachment.content = TRY(files::read(file));
  }
  return Copy{.stage = record->stage,
              .id = std::move(record->id),
              .message_id = std::move(record->message_id),
              .draft = std::move(record->draft)};
}

}  // namespace

Result<void> write(const app::App& app, Stage stage, const compose::Message& message) {
  std::lock_guard hold(ledger().mutex);
  const auto at = TRY(folder(app));
  if (!at) return {};
  return write_at(*at / file_name(message.id), record_of(stage, message));
}

void remove(const app::App& app, std::string_view id) {
  std::lock_guard hold(ledger().mutex);
  const auto at = folder(app);
  if (!at) {
    log::error("unsent", at.error().full());
  } else if (*at) {
    remove_at(**at / file_name(id));
  }
}

async::Task<void> written(std::shared_ptr<const app::App> app, Stage stage,
                          compose::Message message) {
  auto done = co_await async::blocking([&] { return write(*app, stage, message); });
  if (!done) {
    log::error("unsent", "the message was not copied", {{"error", done.error().full()}});
  }
}

async::Task<void> removed(std::shared_ptr<const app::App> app, std::string id) {
  co_await async::blocking([&] { remove(*app, id); });
}

void remove_apart(const app::App& app, std::string_view id) {
  auto main = main_window(app);
  const auto at = folder(app);
  if (!at) {
    log::error("unsent", at.error().full());
  } else if (*at && main) {
    main->run_apart([](fs::path dir) -> async::Task<void> {
      co_await async::blocking([&] {
        std::lock_guard hold(ledger().mutex);
        remove_at(dir);
      });
    }(**at / file_name(id)));
  } else if (*at) {
    remove(app, id);
  }
}

void copy_written(const app::App& app) {
  std::lock_guard hold(ledger().mutex);
  // The record is taken from the window's message as it is, without a copy of the message.
  auto taken = app.compose_message.with([](const std::optional<compose::Message>& message) {
    if (!message) return std::optional<std::pair<Record, bool>>();
    return std::optional(
        std::pair(record_of(Stage::writing, *message), message->contents() == message->opening));
  });
  if (!taken) return;
  auto& [record, unchanged] = *taken;
  auto copied = [&]() -> Result<void> {
    const auto at = TRY(folder(app));
    if (!at) return {};
    const auto dir = *at / file_name(record.id);
    if (unchanged) {
      remove_at(dir);
      return {};
    }
    return write_at(dir, std::move(record));
  }();
  if (!copied)
    log::error("unsent", "the message being written was not copied",
               {{"error", copied.error().full()}});
}

std::vector<Copy> left_behind(const app::App& app) {
  std::lock_guard hold(ledger().mutex);
  std::vector<Copy> found;
  const auto at = folder(app);
  if (!at || !*at) return found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(**at, error)) {
    if (!entry.is_directory(error) || ledger().owned.contains(entry.path())) continue;
    if (!fs::exists(entry.path() / kRecord, error)) {
      // Stopped before its first record was written: it held nothing yet.
      remove_at(entry.path());
      continue;
    }
    auto copy = read_at(entry.path());
    if (!copy) {
      log::error("unsent", "a copy could not be read",
                 {{"folder", entry.path().string()}, {"error", copy.error().full()}});
      continue;
    }
    found.push_back(*std::move(copy));
  }
  return found;
}

}  // namespace zarno::compose_view::unsent
