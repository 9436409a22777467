#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "model/src/list_rows.hpp"
#include "server/src/api/read_records.hpp"
#include "server/src/bucket/bucket.hpp"
#include "src/main_view/actions.hpp"
#include "src/main_view/batch/verb.hpp"
#include "src/main_view/choices.hpp"
#include "src/main_view/keys/chord.hpp"
#include "src/main_view/list/message_rows.hpp"
#include "src/main_view/records.hpp"
#include "src/main_view/sort_mode.hpp"

// The main window's mutable state. One `MainState` lives in the window's controller behind its
// state mutex; every field is read and written only with that mutex held, and never across a
// render, a task start or a request.
namespace zarno::main_view {

// One actionable row of the list: a mail row by its message id (with its sender address when
// the correspondent is one), or a file row by "{message_id}#{part_id}" with the file row itself.
struct Target {
  std::string id;
  std::optional<std::string> sender;
  std::optional<model::FileRow> file;
  bool has_state = false;

  bool operator==(const Target&) const = default;
};

// What kind of list is shown: mail, the Requests view, or files.
enum class ListKind : std::uint8_t { mail, requests, files };

// The rows as they stood when marking began, with the marking counter's value when they were
// taken.
struct Frozen {
  std::vector<Target> targets;
  std::uint64_t stamp = 0;

  bool operator==(const Frozen&) const = default;
};

// The open hold-until dialog: what it holds, the frozen list's stamp when it was opened for the
// marked rows, the typed day ("%Y-%m-%d", empty at first), the reply flag and the chosen option.
struct HoldDialog {
  std::optional<std::uint64_t> frozen_stamp;
  std::vector<Target> targets;
  std::string day;
  bool clear_on_reply = false;
  std::optional<Until> until;
};

// The delete-forever confirmation: what it deletes, and whether that came from the marked rows.
struct PurgeDialog {
  std::vector<Target> targets;
  bool batch = false;
};

// The move picker of one row, with its entries.
struct RowMove {
  std::string row;
  std::vector<MenuEntry> entries;
};

// What an undo puts back: the row ids a deferred action took out of the list, in order, the
// preview row and open page when its undo window opened, and the list they were in (its
// `stream::at` key). `passed` is the unread thread the reader stepped onto as the rows left: it
// is not marked seen while the reader stays on it in the undo window, so that an undo that takes
// the reader back leaves it as it was.
struct Restore {
  std::vector<std::string> ids;
  std::optional<std::string> preview;
  std::optional<std::string> page;
  std::string list;
  std::optional<std::string> passed;
};

// A loaded thread of the reader: the reading id it was loaded for, the server's reply, and the
// HTML bodies with their inline images resolved, by message id.
struct Thread {
  std::string id;
  server::api::ThreadResponse response;
  std::map<std::string, std::string> inline_html;
};

// The reader of the open thread and the member's per-message choices in it. A fresh reader knows
// no thread.
struct Reader {
  std::optional<Thread> thread;
  std::optional<server::api::MessageDetailResponse> detail;
  std::optional<std::string> error;
  std::optional<std::string> hydrating;
  std::set<std::string> expanded;
  std::set<std::string> headers;
  std::set<std::string> quotes;
  std::set<std::string> remote;
  std::string note;
  // The note on its way to the store, with the conversation it is for: leaving the field and the
  // key that left it both keep the note, and the second finds it already going.
  std::optional<std::pair<std::string, std::string>> note_sending;
  std::string name;
};

namespace stream {

// The rows of a loaded list: mail rows (threads, declined senders, drafts, search results) or
// the rows of the files list.
using Rows = std::variant<MessageRows, std::vector<model::FileRow>>;

// The one loaded list of the window: its rows, the list key they belong to (`at`, with the
// narrowing words; `to`, without), hosted search results of a search list, and whether local
// results are shown while hosted ones are still on their way.
struct Loaded {
  Rows rows;
  std::string at;
  std::string to;
  std::vector<model::ViewMessage> remote;
  bool augmenting = false;
  bool partial = false;  // the first rows of a load still running
  // A search that ran past its time and was stopped: the rows are what it found before.
  bool cut = false;
  // Shown in place of the list whose words were just changed, until that list's rows come.
  bool standing = false;
  // The generation of the load that brought the rows.
  std::uint64_t generation = 0;
  // The local copy's epoch and revision that a refresh round had read when the load began: the
  // rows are at least that new. None when no round had read it.
  std::optional<std::pair<std::string, std::string>> read_at;
};

// A list put aside while a search runs over it, with the row its cursor was on: leaving the
// search shows it again at once, while a load brings it up to date.
struct Kept {
  Loaded list;
  std::optional<std::string> aimed;
};

// The rows of a long list put back after a search that are not drawn yet: they follow the first
// rows, drawn at once, of the list `at` that the load of `generation` brought.
struct Carried {
  MessageRows rest;
  std::string at;
  std::uint64_t generation = 0;
};

}  // namespace stream

// Every mutable value of the main window. `MainState::fresh` gives the state of a newly opened
// window.
struct ShownMemo;

// A verb on senders (a decline, an approval, a route) on its way or settled: the rows of its
// senders that it takes leave every page that lands, however early that page was read, until a
// page of a load begun after the settlement lands. `settled` is the list generation at the
// settlement, none while the verb is on its way; `ids` the rows it took from landed pages.
struct LeavingSenders {
  std::uint64_t id = 0;
  Verb verb;
  std::vector<Target> targets;
  std::optional<std::uint64_t> settled;
  std::vector<std::string> ids;
};

struct MainState {
  std::string view = "inbox";
  std::string space = "main";
  std::string query;
  std::string filter_text;
  std::string palette_text;
  std::string approval_error;
  std::string file_kind = "all";
  std::string within;
  std::string saved_query;
  std::string list_label;
  std::vector<std::string> marked;
  // Ids removed by actions still in their undo window, each group with the list generation at
  // which it was removed; released by the first page of a newer load.
  std::vector<std::pair<std::uint64_t, std::vector<std::string>>> hidden_batches;
  std::vector<LeavingSenders> leaving;
  std::string size_class = "regular";
  std::vector<Face> screener_faces;
  // Pending renames of the current space and view: (old name, new name when known).
  std::optional<std::pair<std::string, std::optional<std::string>>> space_rename;
  std::optional<std::pair<std::string, std::optional<std::string>>> view_rename;
  std::optional<std::string> palette_choice;
  std::optional<std::string> page;
  std::optional<std::string> aimed;
  std::optional<std::string> reading;
  // The conversation the reader goes on showing beside the list though a change made elsewhere
  // took it out of the list while the cursor was on it: the keys act on it, the reader holds
  // them, and `aimed` waits on the row that took its place (`keys::held_open`).
  std::optional<std::string> held_open;
  // The row the cursor waits on stands above where `held_open` stood (it was the last row), not
  // in its place: a step up from the conversation held open lands on that row.
  bool held_below_aimed = false;
  // `held_open` was just set: the next drawing of the list hands the keys from the list to the
  // reader.
  bool held_focus_due = false;
  std::optional<Frozen> frozen;
  // The workspace whose cached copy painted the first screen.
  std::optional<std::string> opening;
  std::optional<std::string> list_error;
  std::optional<PurgeDialog> purge;
  std::optional<RowMove> row_move;
  std::optional<std::string> row_approve;
  std::optional<std::string> reader_thread;
  // The assistant request that the approval dialog last showed.
  std::optional<std::int64_t> approval_shown;
  // Left by a finished batch action: the generation then, and the ids to mark again.
  std::optional<std::pair<std::uint64_t, std::optional<std::vector<std::string>>>> after_batch;
  std::chrono::milliseconds retry_delay{250};
  // The local copy's epoch and revision as the refresh round under way, or the last one, found
  // them before reading anything; none while a round has yet to read them. A change notice that
  // names them tells of nothing that the round does not show.
  std::optional<std::pair<std::string, std::string>> refreshed_at;
  // The latest change notice that came while a round had yet to read the copy's revision; the
  // round goes again once it has read it, unless the two are the same.
  std::optional<std::pair<std::string, std::string>> notice_waiting;
  // The window's own marks of a thread as seen still on their way: a change notice meanwhile
  // waits in `notice_waiting` for the mark to tell whether the copy changed in more than that.
  std::uint64_t seen_settling = 0;
  std::set<std::string> hidden;
  // The rows read while the list (its stream::at) showed them: an unread-first order keeps them
  // where they stood among the unread, so that the cursor stays on the row read. Picking a list,
  // or a sort, again sorts them anew with the other read rows.
  std::pair<std::string, std::set<std::string>> read_here;
  std::map<std::string, server::ViewCounts> counts;
  std::map<std::string, std::int64_t> marks;
  std::map<std::uint64_t, Restore> restores;
  std::optional<stream::Loaded> loaded;
  std::optional<stream::Kept> before_query;
  // The rest of a long list put back after a search, while only its first rows are drawn.
  std::optional<stream::Carried> carried;
  std::optional<HoldDialog> hold;
  Reader reader;
  std::optional<keys::Chord> chord;
  // Advanced by every list load started, by a list put back after a search and by a sign-out or
  // workspace switch; only the load started last reaches the screen. Never goes back.
  std::uint64_t generation = 0;
  std::int64_t requests_count = 0;
  // The reads of the view counts asked for, numbered from 1, and the latest of them whose answer
  // has landed: reads overlap (a refresh, a thread marked seen), and an answer that comes after a
  // later read's tells of counts as they were before it. A sign-out or workspace switch lets no
  // read asked before it land.
  std::uint64_t counts_asked = 0;
  std::uint64_t counts_landed = 0;
  // The senders of the conversations in Requests; none until the service has said.
  std::optional<std::int64_t> requests_senders;
  std::uint64_t queued_count = 0;
  std::int64_t declined_count = 0;
  // The generation of the reader's latest thread load.
  std::uint64_t reader_generation = 0;
  bool pulling = false;
  // The start view has been applied (or the user picked a view) since the window opened.
  bool navigated = false;
  bool palette_open = false;
  bool me_open = false;
  bool batch_move_open = false;
  bool layout_split = false;
  bool help_open = false;
  bool signout_open = false;
  // The message that the compose window held when the sign-out question was asked: put away as a
  // draft so that the question stands in front, and opened again when it is cancelled.
  std::optional<std::string> signout_draft;
  bool approval_busy = false;
  bool approval_open = false;
  bool approval_put_off = false;
  bool filter_open = false;
  bool search_all = false;
  bool busy = false;
  bool rail_open = true;
  bool refreshing = false;
  bool refresh_again = false;
  bool selecting = false;
  // Every row was marked while the list was still arriving: the rows it brings are marked as
  // they land, unless the marks were changed otherwise first.
  bool marking_all = false;
  bool details_open = false;
  bool fetching = false;
  // The person sent the keys to the list of the place they picked, whose load has this
  // generation: when that load's list comes with no rows, its empty state takes them. Only that
  // load answers it, so a reload the person did not ask for never moves the keys.
  std::optional<std::uint64_t> keys_to_place;
  // A list put back after a search that is older than the copy: the keys typed from then on wait,
  // in order, for the list read again (the load of this generation or a later one), so that none
  // acts on a row that left the list or changed meanwhile; then they act as they came.
  std::optional<std::uint64_t> keys_wait_for;
  std::vector<std::pair<Action, Payload>> waiting_keys;
  // The waiting keys are on their way to their actions: keys that come meanwhile queue behind.
  bool keys_going = false;
  // A step from the search field sent the keys to the list when the person had moved the focus
  // this many times. Until the person moves it again, a Return that the field still took, before
  // the toolkit moved the focus, is meant for the row the step went to.
  std::optional<std::uint64_t> keys_left_search;
  bool renaming = false;
  // The rename field holds words put back after a stop, which it opens with the caret at their
  // end, where a rename begun afresh has the title chosen whole for the first key to replace.
  bool rename_resumed = false;
  // Escape was pressed in the rename field with a changed name: the question whether to drop it.
  bool rename_asked = false;
  // Where the keyboard was when the rename began, for it to go back there when the rename ends.
  std::optional<platform::json::Object> rename_from;
  // A rename chosen from a menu: the menu, closing, may hand the keyboard back to its button
  // after the field has taken it, which ends nothing.
  bool rename_menu_closing = false;
  // What a stop left of a note or a name being written for a conversation: once it is read, the
  // words go back into their fields.
  struct WordsBack {
    std::string thread;
    std::optional<std::string> note;
    std::optional<std::string> name;
  };
  std::optional<WordsBack> words_when_read;
  bool earlier_shown = false;
  // The window uses its phone form; never on the desktop.
  bool phone = false;
  // The chosen `SortMode` by number, or `no_sort`.
  std::uint8_t sort = no_sort;
  // The rows shown as last computed, with what they were computed from (see `shown`).
  mutable std::shared_ptr<const ShownMemo> shown_memo;

  // The state of a newly opened window, with the marks read from the stored document (empty when
  // it is missing or unreadable). Any thread may call it.
  static MainState fresh();

  // The state that replaces this one while the window is open (at a sign-out, a workspace switch
  // or when the first screen turns out to belong to another workspace): fresh, with the rail
  // shown, keeping the size class and carrying the list generation on by one, so that no load
  // started before can land. Never replace an open window's state with `fresh` itself.
  MainState renewed() const;

  // Empties the marked rows, drops the frozen list and leaves selection mode; the aimed row stays.
  void clear_marks();
};

}  // namespace zarno::main_view
