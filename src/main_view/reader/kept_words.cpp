#include <filesystem>
#include <format>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/src/async/blocking.hpp"
#include "platform/src/async/time.hpp"
#include "platform/src/json/record.hpp"
#include "platform/src/log.hpp"
#include "platform/src/text.hpp"
#include "src/engine/desk.hpp"
#include "src/main_view/controller.hpp"
#include "src/main_view/reader/thread.hpp"
#include "src/main_view/shell/notice.hpp"

namespace zarno::main_view {
namespace {

namespace desk = engine::desk;

// What the desk keeps of a note or a name being written: the conversation and the words.
struct Words {
  std::string thread;
  std::string text;

  static constexpr auto fields =
      json::fields(json::field("thread", &Words::thread), json::field("text", &Words::text));
};

// The words of the reader that nothing holds yet: its note while it differs from the saved one,
// its name while it is being typed and differs from the title.
struct Written {
  std::optional<Words> note;
  std::optional<Words> name;
};

Written written(const MainState& state) {
  Written found;
  // Words put back after a stop that wait for their conversation to be read are kept first.
  if (const auto& back = state.words_when_read) {
    if (back->note) found.note = Words{.thread = back->thread, .text = *back->note};
    if (back->name) found.name = Words{.thread = back->thread, .text = *back->name};
    return found;
  }
  const auto& reader = state.reader;
  if (!reader.thread) return found;
  const auto& id = reader.thread->id;
  if (reader::note_dirty(reader)) found.note = Words{.thread = id, .text = reader.note};
  if (state.renaming && !platform::text::trim(reader.name).empty() &&
      reader.name != reader::title(reader.thread->response)) {
    found.name = Words{.thread = id, .text = reader.name};
  }
  return found;
}

// Has the copy of one kind follow the words: the copy of the conversation it was of goes when the
// words are of another or of none.
void follow(const desk::Hold& hold, const app::App& app, const desk::Kind& kind,
            std::optional<std::string>& kept, const std::optional<Words>& words) {
  if (kept && (!words || words->thread != *kept)) {
    desk::remove(hold, app, kind, *kept);
    kept.reset();
  }
  if (!words) return;
  if (auto copied = desk::write(hold, app, kind, words->thread, json::write(*words)); !copied) {
    log::error("unsent", "the words being written were not copied",
               {{"error", copied.error().full()}});
    return;
  }
  kept = words->thread;
}

// Words a stop left behind: where their copy lies, whether they are a note (else a name), and
// the words.
struct Left {
  std::filesystem::path folder;
  bool note = true;
  Words words;
};

// The words a stop left behind, notes first, taken as this process's own so that they are
// found once; a copy that cannot be read is printed and left.
std::vector<Left> left(const app::App& app) {
  const desk::Hold hold;
  std::vector<Left> found;
  for (const auto* kind : {&desk::kNote, &desk::kName}) {
    for (auto& copy : desk::take_left<Words>(hold, app, *kind)) {
      found.push_back({.folder = std::move(copy.folder),
                       .note = kind == &desk::kNote,
                       .words = std::move(copy.record)});
    }
  }
  return found;
}

// Quoted words for a notice.
std::string quoted_words(std::string_view text) {
  return "\u201c" + std::string(platform::text::trim(text)) + "\u201d";
}

}  // namespace

void MainView::copy_words_soon() {
  if (words_copy_due_.exchange(true)) return;
  const bool started = start([](std::shared_ptr<MainView> view) -> async::Task<void> {
    co_await async::sleep(kWordsCopyDelay);
    // A change from here on is copied by the next round.
    view->words_copy_due_.store(false);
    co_await async::blocking([&] {
      const desk::Hold hold;
      const auto words = written(*view->state());
      follow(hold, *view->app_, desk::kNote, view->desk_note_, words.note);
      follow(hold, *view->app_, desk::kName, view->desk_name_, words.name);
    });
  });
  if (!started) words_copy_due_.store(false);
}

async::Task<void> MainView::recover_words(std::shared_ptr<MainView> view) {
  const auto app = view->app_;
  auto found = co_await async::blocking([&] { return left(*app); });
  if (found.empty()) co_return;
  auto client = view->client();
  std::optional<MainState::WordsBack> back;
  std::vector<std::string> told;
  std::vector<std::filesystem::path> done;
  for (auto& [folder, note, words] : found) {
    // Words are put back into one conversation; those of another wait on the desk for the next
    // start, which puts them back in turn.
    if (back && back->thread != words.thread) continue;
    const std::string_view what = note ? "note" : "name";
    const std::string_view doing = note ? "writing" : "typing";
    auto thread = co_await client.thread(words.thread);
    // Signed out meanwhile: the copies went with the mail, or wait for the next start.
    if (!thread && thread.error().is<client::ApiError::Cancelled>()) co_return;
    if (!thread) {
      // Its copy goes, but not the words: the notice that stays shows them.
      const auto gone = std::format(
          "The {} you were {} when Zarno stopped was for a conversation that is gone", what, doing);
      log::warn("unsent", gone, {{"error", thread.error().text()}});
      told.push_back(gone + ": " + quoted_words(words.text));
      done.push_back(folder);
      continue;
    }
    if ((note ? thread->note.value_or("") : reader::title(*thread)) == words.text) {
      done.push_back(folder);
      continue;
    }
    if (!back) back = MainState::WordsBack{.thread = words.thread};
    (note ? back->note : back->name) = std::move(words.text);
    told.push_back(std::format(
        "The {} you were {} when Zarno stopped is back in its conversation, not yet saved", what,
        doing));
    log::warn("unsent", told.back());
  }
  co_await async::blocking([&] {
    const desk::Hold hold;
    for (const auto& folder : done) desk::remove_folder(hold, folder);
    // The words put back are the reader's now: its copy rounds keep them, or take them away.
    if (back && back->note) view->desk_note_ = back->thread;
    if (back && back->name) view->desk_name_ = back->thread;
  });
  if (back) {
    const auto thread = back->thread;
    view->state()->words_when_read = std::move(back);
    view->open_row(thread);
  }
  if (told.empty()) co_return;
  std::string text;
  for (const auto& line : told) text += (text.empty() ? "" : ". ") + line;
  // A notice that stays, after the one of the messages put in Drafts if that one shows.
  const auto before = notices().get();
  if (!before.text.empty() && !before.undo) text = before.text + ". " + text;
  view->show_notice(back ? NoticeGlyph::save : NoticeGlyph::error, std::move(text));
}

}  // namespace zarno::main_view
