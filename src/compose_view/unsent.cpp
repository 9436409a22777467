/*
 * Keeps copies of unsent messages on disk and reads back those a stopped process left. A message
 * is cut down to a `Record`, its attachments' bytes are moved out into files beside the JSON, and
 * `read_at` joins the two again. The functions that change or read copies take a `desk::Hold` and
 * pass it down; the helpers ask for one as a parameter and never take their own. `written`,
 * `removed` and `remove_apart` wrap this work for callers that must not block.
 */
#include "src/compose_view/unsent.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/src/async/blocking.hpp"
#include "platform/src/files.hpp"
#include "platform/src/json/record.hpp"
#include "platform/src/log.hpp"
#include "src/compose_view/compose_view.hpp"
#include "src/engine/app.hpp"
#include "src/engine/desk.hpp"
#include "src/engine/main_window.hpp"

namespace zarno::compose_view::unsent {

// These words are what the records on disk carry: after a change of one, copies written before no
// longer match it.
constexpr auto json_enumeration(Stage) {
  return json::enumeration<Stage>(
      {{Stage::writing, "writing"}, {Stage::queued, "queued"}, {Stage::sending, "sending"}});
}

namespace {

namespace fs = std::filesystem;
namespace files = platform::files;
namespace desk = engine::desk;

// What a copy keeps of its message: what a draft keeps, and how far the message had come. The
// attachments' bytes lie in files of their own beside it.
struct Record {
  Stage stage = Stage::writing;
  std::string id;
  std::optional<std::string> message_id;
  server::api::DraftRequest draft;

  // A message without a `message_id` has no such entry in its record.
  static constexpr auto fields =
      json::fields(json::field("stage", &Record::stage), json::field("id", &Record::id),
                   json::field("message_id", &Record::message_id).omit_empty(),
                   json::field("draft", &Record::draft));
};

// The record of the message at that stage: what its draft keeps, copied once.
Record record_of(Stage stage, const compose::Message& message) {
  return {.stage = stage,
          .id = message.id,
          .message_id = message.message_id,
          .draft = draft_request(message)};
}

// Takes the record by value because it empties the attachments' contents on the way.
Result<void> write_held(const desk::Hold& hold, const app::App& app, Record record) {
  std::vector<desk::Beside> beside;
  for (auto& attachment : record.draft.attachments) {
    // An attachment's bytes never change under its id: they are written once.
    beside.push_back(
        {.name = desk::file_name(attachment.id), .bytes = std::exchange(attachment.content, {})});
  }
  // The JSON is made after the loop has taken the bytes out, so it holds the attachments' ids and
  // details but not their contents.
  return desk::write(hold, app, desk::kMessage, record.id, json::write(record), std::move(beside));
}

Result<Copy> read_at(const desk::Found& found) {
  auto record = json::read<Record>(found.record);
  if (!record) return fail(record.error().text());
  // A file that is there but cannot be read fails the whole copy, and `left_behind` then logs it
  // and passes on to the next.
  for (auto& attachment : record->draft.attachments) {
    const auto file = found.folder / desk::file_name(attachment.id);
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
  const desk::Hold hold;
  return write_held(hold, app, record_of(stage, message));
}

void remove(const app::App& app, std::string_view id) {
  const desk::Hold hold;
  desk::remove(hold, app, desk::kMessage, id);
}

// The arguments are taken by value so that they live in the coroutine's frame: the lambda on the
// pool refers to them until the wait is over.
async::Task<void> written(std::shared_ptr<const app::App> app, Stage stage,
                          compose::Message message) {
  auto done = co_await async::blocking([&] { return write(*app, stage, message); });
  if (!done) {
    log::error("unsent", "the message was not copied", {{"error", done.error().full()}});
  }
}

// The id is a string of its own, not a view, as the caller's text may be gone before the pool gets
// to it.
async::Task<void> removed(std::shared_ptr<const app::App> app, std::string id) {
  co_await async::blocking([&] { remove(*app, id); });
}

void remove_apart(const app::App& app, std::string_view id) {
  auto main = main_window(app);
  // There are three outcomes: an error, which is logged; no folder, which leaves nothing to do;
  // and a folder to remove.
  const auto at = desk::folder(app, desk::kMessage, id);
  if (!at) {
    log::error("unsent", at.error().full());
  } else if (*at && main) {
    // The folder comes in as a parameter, not a capture: a parameter is kept in the coroutine's
    // frame, while captures go with the lambda object. The hold is taken inside the blocking job,
    // so the calling thread does not wait for the lock.
    main->run_apart([](fs::path dir) -> async::Task<void> {
      co_await async::blocking([&] {
        const desk::Hold hold;
        desk::remove_folder(hold, dir);
      });
    }(**at));
  } else if (*at) {
    // Without a main window there is no task to carry the work, so it runs on the calling thread.
    // `remove` takes the hold itself.
    remove(app, id);
  }
}

void copy_written(const app::App& app) {
  // Held before the message is looked at. Otherwise a write of the `queued` stage could come
  // between the look and the write below, and be replaced by this older `writing` record.
  const desk::Hold hold;
  // The record is taken from the window's message as it is, without a copy of the message.
  auto taken = app.compose_message.with([](const std::optional<compose::Message>& message) {
    // The type is spelled out because both returns of the lambda must have the same one.
    if (!message) return std::optional<std::pair<Record, bool>>();
    // The comparison is made in the same access as the record, so both speak of one state of the
    // message. The record is needed even when nothing changed, for its id.
    return std::optional(
        std::pair(record_of(Stage::writing, *message), message->contents() == message->opening));
  });
  if (!taken) return;
  auto& [record, unchanged] = *taken;
  if (unchanged) {
    desk::remove(hold, app, desk::kMessage, record.id);
    return;
  }
  if (auto copied = write_held(hold, app, std::move(record)); !copied) {
    log::error("unsent", "the message being written was not copied",
               {{"error", copied.error().full()}});
  }
}

// The hold lasts for the whole loop, so no other holder can take a folder away between finding and
// reading it.
std::vector<Copy> left_behind(const app::App& app) {
  const desk::Hold hold;
  std::vector<Copy> found;
  for (const auto& left : desk::left_behind(hold, app, desk::kMessage)) {
    auto copy = read_at(left);
    if (!copy) {
      log::error("unsent", "a copy could not be read",
                 {{"folder", left.folder.string()}, {"error", copy.error().full()}});
      continue;
    }
    found.push_back(*std::move(copy));
  }
  return found;
}

}  // namespace zarno::compose_view::unsent
