/*
 * Keeps one notice under a lock and gives each one shown a higher count, which a clearing task
 * hands back so that it acts only on its own notice. Words said beside an undo wait in beside_
 * with the count that shows them, until attach_undo puts them ahead of its text. Which notice
 * holds the keys travels apart from this, through the watch channel holder_.
 */
#include "src/main_view/shell/notice.hpp"

#include <format>
#include <utility>

namespace zarno::main_view {

Notice Notices::get() const {
  std::lock_guard hold(mutex_);
  return notice_;
}

std::uint64_t Notices::show(NoticeGlyph glyph, std::string text) {
  std::lock_guard hold(mutex_);
  notice_.text = std::move(text);
  notice_.glyph = glyph;
  // beside_ needs no reset here: the raised count no longer matches it, so attach_undo will drop
  // its words.
  notice_.undo.reset();
  return ++notice_.count;
}

std::uint64_t Notices::flash(NoticeGlyph glyph, std::string text) {
  std::lock_guard hold(mutex_);
  notice_.text = std::move(text);
  notice_.glyph = glyph;
  return ++notice_.count;
}

bool Notices::clear_if_current(std::uint64_t count) {
  std::lock_guard hold(mutex_);
  if (notice_.count != count) return false;
  notice_.text.clear();
  if (beside_ && beside_->count == count) beside_.reset();
  return true;
}

std::uint64_t Notices::attach_undo(std::uint64_t undo, NoticeGlyph glyph, std::string text) {
  std::lock_guard hold(mutex_);
  // Taken out whether used or not, so words go ahead of at most one undo notice. With count 7 on
  // both sides, "Sent" and "Archived" become "Sent. Archived"; after another notice raised the
  // count to 8, "Archived" stands alone.
  if (auto beside = std::exchange(beside_, std::nullopt);
      beside && beside->count == notice_.count) {
    text = std::format("{}. {}", beside->words, text);
  }
  notice_.text = std::move(text);
  notice_.glyph = glyph;
  notice_.undo = undo;
  return ++notice_.count;
}

std::optional<std::uint64_t> Notices::say_beside_undo(std::string_view words) {
  std::lock_guard hold(mutex_);
  if (!notice_.undo || notice_.text.empty()) return std::nullopt;
  // Words already in front are not repeated, yet the count still rises, which leaves a clearing
  // task of the earlier count with nothing to do.
  if (!notice_.text.starts_with(words)) notice_.text = std::format("{}. {}", words, notice_.text);
  beside_ = Beside{.count = ++notice_.count, .words = std::string(words)};
  return notice_.count;
}

std::uint64_t Notices::flash_beside_next_undo(NoticeGlyph glyph, std::string words) {
  std::lock_guard hold(mutex_);
  notice_.text = words;
  notice_.glyph = glyph;
  beside_ = Beside{.count = ++notice_.count, .words = std::move(words)};
  return notice_.count;
}

void Notices::forget_beside(std::uint64_t count) {
  std::lock_guard hold(mutex_);
  if (beside_ && beside_->count == count) beside_.reset();
}

bool Notices::release(std::uint64_t undo) {
  std::lock_guard hold(mutex_);
  // With no undo attached this differs too. On a match the count and beside_ stay as they are, so
  // words said beside this undo can still join the next one.
  if (notice_.undo != undo) return false;
  notice_.undo.reset();
  notice_.text.clear();
  return true;
}

void Notices::hold(bool held) {
  Holder holder;
  {
    std::lock_guard hold(mutex_);
    if (held && !notice_.text.empty()) holder = {.count = notice_.count, .undo = notice_.undo};
  }
  // Sent once mutex_ is released. The default Holder, count 0, tells waiters that no notice holds
  // the keys.
  holder_.send(holder);
}

async::Task<void> Notices::let_go_of_undo(std::uint64_t undo) { return let_go(undo, std::nullopt); }

async::Task<void> Notices::let_go_of(std::uint64_t count) { return let_go(std::nullopt, count); }

async::Task<void> Notices::let_go(std::optional<std::uint64_t> undo,
                                  std::optional<std::uint64_t> count) {
  auto holder = holder_.subscribe();
  const auto holds = [&] {
    // Marked seen on each read, so that changed() waits for a later value than the one just
    // judged.
    const auto held = holder.get_and_mark_seen();
    return held.count != 0 && (count ? held.count == *count : held.undo == undo);
  };
  while (holds()) {
    if (!co_await holder.changed()) co_return;
  }
}

Notices& notices() {
  static Notices record;
  return record;
}

}  // namespace zarno::main_view
