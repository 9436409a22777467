#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "model/src/list_rows.hpp"
#include "src/engine/time_texts.hpp"
#include "src/main_view/drawn.hpp"
#include "src/main_view/list/shown.hpp"
#include "src/main_view/records.hpp"

// The mail rows of the thread list and the cache that sends only the rows that changed. Pure
// functions of their arguments, callable from any thread; the window calls them with its state
// and its drawn rows locked.
namespace zarno::main_view::stream {

// The values every row of one drawing depends on.
struct RowContext {
  const time::Zone* zone = nullptr;
  time::Clock clock = time::Clock::h24;
  // The list is a search: every row is a "Results" row.
  bool search = false;
  // The list is sorted unread first, is no search, and shows some unread row: read rows are
  // "Earlier".
  bool has_unread = false;
  ListKind kind = ListKind::mail;
  bool can_write = false;
  // The list is the drafts: a row is named for all its recipients and shows the first one's
  // face, its `recipient`.
  bool drafts = false;
  // The list drawn, with its narrowing words: a drawing of another list keeps a long one aside.
  std::string_view list;
};

// Whether the rows shown call for the "Earlier" band: unread first, no search, some row unread.
bool has_unread(const Shown& shown, bool search);

// The row of one message and its target, with the commands its menu offers; `after_unread` says
// that no unread row comes below it in the list, which a read row needs to be "Earlier".
MailRow mail_row(const model::ViewMessage& message, const Target& target, const RowContext& context,
                 std::vector<MailCommand> commands, bool after_unread = true);

// What a drawing sends to the window: nothing, every row (the order or the number changed), only
// the rows that changed, each to replace the row with its id, only the ids of the rows that
// left, when the others stay as they were and in their order, when new rows follow those
// drawn, the rows drawn that changed and the new ones, to go below them, or, for a long list
// drawn back just as it was kept aside, no row: the window puts back the rows it kept.
struct RowSend {
  enum class Kind { nothing, all, changed, removed, appended, kept };
  Kind kind = Kind::nothing;
  // For every row: whether the window keeps the rows it shows aside (another list takes the
  // place of a long one), or puts back the rows it kept aside (the long list comes back).
  enum class Base { shown, aside, back };
  Base base = Base::shown;
  std::vector<MailRow> rows;
  std::vector<std::string> removed;
  std::vector<MailRow> appended;
};

// The commands of a row's own menu, by its id. The marks' menu is not a row's: the window holds
// it once, so that marking rows changes none of them.
using RowCommands = std::function<std::vector<MailCommand>(const std::string& id)>;

// Draws the shown messages over what `drawn` holds: reuses each row whose message and inputs are
// unchanged, rebuilds the others, and replaces `drawn` with this drawing. The rows given must not
// change afterwards: the same rows drawn again under the same inputs send nothing without being
// compared.
RowSend draw_mail_rows(Drawn& drawn, Inputs inputs, std::shared_ptr<const Shown> shown,
                       const RowContext& context, const RowCommands& commands);

// The rows of the shown messages as `drawn` holds them, in order: a drawing's rows when the
// window cannot put back those it kept.
std::vector<MailRow> drawn_rows(const Drawn& drawn, const Shown& shown);

}  // namespace zarno::main_view::stream
