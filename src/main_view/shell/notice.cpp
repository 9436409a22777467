#include "src/main_view/shell/notice.hpp"

namespace zarno::main_view {

Notice Notices::get() const {
  std::lock_guard hold(mutex_);
  return notice_;
}

std::uint64_t Notices::show(NoticeGlyph glyph, std::string text) {
  std::lock_guard hold(mutex_);
  notice_.text = std::move(text);
  notice_.glyph = glyph;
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
  return true;
}

std::uint64_t Notices::attach_undo(std::uint64_t undo, NoticeGlyph glyph, std::string text) {
  std::lock_guard hold(mutex_);
  notice_.text = std::move(text);
  notice_.glyph = glyph;
  notice_.undo = undo;
  return ++notice_.count;
}

bool Notices::release(std::uint64_t undo) {
  std::lock_guard hold(mutex_);
  if (notice_.undo != undo) return false;
  notice_.undo.reset();
  notice_.text.clear();
  return true;
}

Notices& notices() {
  static Notices record;
  return record;
}

}  // namespace zarno::main_view
