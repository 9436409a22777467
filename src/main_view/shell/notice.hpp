#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/src/async/task.hpp"
#include "platform/src/async/watch.hpp"
#include "src/main_view/choices.hpp"

// The main window's one notice line: a text with a glyph, and the undo window that owns it while
// its "Undo" shows. The record outlives the window, so a window opened again shows what was last
// said.
namespace zarno::main_view {

// The record itself. An empty text means that no notice shows.
struct Notice {
  std::optional<std::uint64_t> undo;
  std::string text;
  // Raised by every notice shown, so that a clearing task knows whether its notice still shows.
  std::uint64_t count = 0;
  NoticeGlyph glyph = NoticeGlyph::error;

  bool operator==(const Notice&) const = default;
};

// The process's notice record behind its lock, which is held only to copy in or out. Any thread.
class Notices {
 public:
  Notice get() const;

  // Shows a notice that stays: replaces text and glyph, detaches any undo. Gives the new count.
  std::uint64_t show(NoticeGlyph glyph, std::string text);
  // Shows a notice that is to clear itself; an undo stays attached. Gives the new count.
  std::uint64_t flash(NoticeGlyph glyph, std::string text);
  // Empties the text when no notice was shown since the one that gave `count`; true when it did.
  bool clear_if_current(std::uint64_t count);

  // An undo window's notice: shown with its identity attached.
  std::uint64_t attach_undo(std::uint64_t undo, NoticeGlyph glyph, std::string text);
  // While an undo window's notice shows, puts the words ahead of its own, which stay next to its
  // Undo, until the window lets go of the notice; gives the new count when it did. Its glyph
  // stays.
  std::optional<std::uint64_t> say_beside_undo(std::string_view words);
  // Flashes words meant for the undo window's notice that is yet to come. Gives the new count.
  std::uint64_t flash_beside_next_undo(NoticeGlyph glyph, std::string words);
  // Words said by either go on ahead of the next undo window's notice, when no other notice came
  // after them and they are not forgotten: the notice they were meant for may come after them,
  // or after the undo window that showed them let go. A flash of them cleared by its time, or
  // this call with the count they were said with, forgets them.
  void forget_beside(std::uint64_t count);
  // Detaches the undo window and empties the text when that window's identity is still attached;
  // true when it was.
  bool release(std::uint64_t undo);

  // The keys came onto the notice that shows now, or left it. A notice that holds them stays:
  // its time runs out only once they have left it, for they may be about to take its Undo.
  void hold(bool held);
  // Complete once the keys are not on the notice of the undo window `undo`, or on the notice
  // that gave `count`: at once when they are not. Cancellable.
  async::Task<void> let_go_of_undo(std::uint64_t undo);
  async::Task<void> let_go_of(std::uint64_t count);

 private:
  // The notice that holds the keys: its count (0 for none) and the undo window it had then.
  struct Holder {
    std::uint64_t count = 0;
    std::optional<std::uint64_t> undo;
  };

  async::Task<void> let_go(std::optional<std::uint64_t> undo, std::optional<std::uint64_t> count);

  mutable std::mutex mutex_;
  Notice notice_;  // Guarded by mutex_.
  // Words said beside an undo, with the count of the notice that shows them; guarded by mutex_.
  struct Beside {
    std::uint64_t count = 0;
    std::string words;
  };
  std::optional<Beside> beside_;
  async::watch::Sender<Holder> holder_ = async::watch::channel<Holder>({}).first;
};

// The one record of the process.
Notices& notices();

}  // namespace zarno::main_view
