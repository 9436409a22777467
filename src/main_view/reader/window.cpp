/*
 * Loads, draws and edits the conversation open in the main window. read_thread fetches it, adopts
 * it into the shared window state and asks hydrate for bodies still missing; draw_reader turns
 * that state into the view's inputs. The other methods change the state under its lock, let the
 * lock go, and then redraw or start a task. Tasks wait on the network without the lock, so after
 * each wait they check that the window still shows what they were started for. Note and rename
 * edits also schedule a desk copy of the unsaved words.
 */
#include <chrono>
#include <format>
#include <utility>

#include "platform/src/async/concurrently.hpp"
#include "platform/src/log.hpp"
#include "platform/src/text.hpp"
#include "ravu/core/host/locale.hpp"
#include "src/main_view/batch/files.hpp"
#include "src/main_view/batch/run.hpp"
#include "src/main_view/controller.hpp"
#include "src/main_view/inputs.hpp"
#include "src/main_view/keys/escape.hpp"
#include "src/main_view/list/list_facts.hpp"
#include "src/main_view/list/list_names.hpp"
#include "src/main_view/list/reading.hpp"
#include "src/main_view/list/row_texts.hpp"
#include "src/main_view/reader/cards.hpp"
#include "src/main_view/reader/image_senders.hpp"
#include "src/main_view/reader/inline_images.hpp"
#include "src/main_view/reader/reading.hpp"
#include "src/main_view/reader/thread.hpp"
#include "src/main_view/records.hpp"
#include "src/main_view/view.hpp"
#include "src/text/files.hpp"
#include "src/text/labels.hpp"
#include "src/text/message_images.hpp"
#include "src/text/quoting.hpp"

namespace zarno::main_view {
namespace {

using server::api::ThreadResponse;

// The clock gives whole seconds since the Unix epoch; the offset from UTC is the host's function,
// not a fixed number.
time::Zone local_zone() {
  return {.now =
              [] {
                return std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                    .count();
              },
          .utc_offset_at = ravu::host::utc_offset_at};
}

// What a render takes from outside the window state, read before the state is locked.
struct Outside {
  time::Zone zone = local_zone();
  time::Clock clock;
  std::optional<bool> reachable;
  std::set<std::string> senders;
  std::optional<model::WorkflowResponse> workflow;
  bool can_write;
  bool admin;
  bool deletable;
};

// Builds one message's card from the state the caller has locked. `reader.thread` must be set,
// because the prepared HTML is looked up in it.
Message card(const server::api::ThreadMessageResponse& message, std::size_t index,
             const ThreadResponse& thread, const Reader& reader, const reader::Fold& fold,
             const MainState& state, const Outside& outside) {
  // The newest message is always expanded and cannot be collapsed, whatever the `expanded` set
  // holds.
  const bool last = index + 1 == thread.messages.size();
  const auto prepared = reader.thread->inline_html.find(message.message_id);
  const bool has_html = prepared != reader.thread->inline_html.end();
  const auto offers = reader::offers(message, has_html, outside.senders,
                                     reader.remote.contains(message.message_id));
  const auto dates = stream::dates(outside.zone, message.date, outside.clock, time::when);
  const auto long_date = stream::dates(outside.zone, message.date, outside.clock, time::when_long);
  const auto split = text::split_quote(message.body_text.value_or(""));
  const bool quoted = reader.quotes.contains(message.message_id);
  const auto place = fold.place(index);
  Message row;
  row.id = message.message_id;
  row.name = reader::sender_name(message);
  // The address is filled only beside a sender name that is not empty; without a name, or without
  // an address, it stays empty.
  row.address =
      message.from && message.from_name && !message.from_name->empty() ? *message.from : "";
  row.initials = text::initials(row.name);
  row.color = std::string(stream::face_color(message.from ? message.from : message.from_name));
  row.to_line = reader::to_line(message, thread);
  row.when = long_date.short_text;
  row.when_short = dates.short_text;
  row.when_full = dates.full;
  row.summary = reader::summary(message);
  row.headers = reader::header_block(message, dates.full,
                                     reader.detail ? reader.detail->account : std::string());
  row.headers_shown = reader.headers.contains(message.message_id);
  row.expanded = last || reader.expanded.contains(message.message_id);
  row.collapsible = !last;
  row.in_fold = place == reader::Fold::Place::folded;
  row.loose = place == reader::Fold::Place::loose;
  row.edge = last ? "none" : "bottom";
  // Only the line just before the first open message loses its edge, and only when there are
  // folded lines between the earlier ones and it. With `earlier` 2 and `first_open` 5, that is the
  // message at index 4; with both at 2, every card keeps "bottom".
  row.fold_edge =
      fold.earlier < fold.first_open && index + 1 == fold.first_open ? "none" : "bottom";
  row.body = reader::body_kind(message, has_html, state.fetching, outside.reachable);
  // The prepared HTML is kept as it was loaded and remote images are let in only on the copy being
  // drawn, so the choice can change without another load.
  if (has_html) row.html = offers.shown ? text::show_remote(prepared->second) : prepared->second;
  row.remote = offers.shown;
  row.text = split.text;
  row.has_quote = split.quote.has_value();
  // The quoted text is handed to the view only while its quote is open; has_quote alone tells the
  // view that there is one.
  row.quote = quoted && split.quote ? reader::shown_quote(*split.quote) : "";
  row.quote_label = quoted ? "Hide quoted text" : "Show quoted text";
  row.offer = offers.offer;
  row.remote_offer = offers.remote_offer;
  row.remote_label = offers.remote_label;
  row.always_offer = offers.always_offer;
  row.always_label = offers.always_label;
  return row;
}

// An attachment without a name is shown as "attachment", and its sender falls back from name to
// address to "Unknown sender".
ThreadFile file_row(const model::FileRow& file) {
  return {.key = reader::file_key(file.message_id, file.part_id),
          .badge = text::file_badge(file.content_type, file.filename),
          .name = file.filename.value_or("attachment"),
          .size = text::file_size(file.size),
          .from = "from " + file.from_name.value_or(file.from.value_or("Unknown sender"))};
}

// Asks the server for the missing bodies of one conversation. A failed reply shows no notice; it
// only ends the fetching state, and the redraw reflects that.
async::Task<void> run_hydrate(std::shared_ptr<MainView> view, std::string id) {
  auto client = view->client();
  auto reply = co_await client.hydrate_thread(id);
  std::optional<Thread> loaded;
  if (reply) loaded = co_await reader::with_inline_images(*std::move(reply), id, client);
  {
    auto state = view->state();
    // The person may have moved on while this waited. The fetching flag is cleared only if no
    // other conversation took over `hydrating`, and the result is adopted only if this one is
    // still being read. `hydrating` itself stays set, which keeps hydrate from asking again at
    // once for bodies the server could not give.
    if (state->reader.hydrating == id) state->fetching = false;
    if (loaded && reading_id(*state) == id) reader::adopt(state->reader, *std::move(loaded));
  }
  view->render_reader();
}

async::Task<void> save_note_now(std::shared_ptr<MainView> view,
                                server::api::ThreadTextRequest request) {
  auto saved = co_await view->client().json<server::api::OkResponse>(client::Method::post, "/notes",
                                                                     request);
  // The reload comes before `note_sending` is cleared: until it is in, the note still differs from
  // the saved one held here, and a second save of the same text would be posted.
  if (saved) co_await view->read_thread();
  {
    auto state = view->state();
    auto& sending = state->reader.note_sending;
    // A newer text may have been sent meanwhile and put its own pair here; that pair belongs to
    // the other task and must stay.
    if (sending == std::pair(request.message_id, request.text)) sending.reset();
  }
  if (!saved) view->flash(NoticeGlyph::error, saved.error().text());
}

async::Task<void> finish_rename(std::shared_ptr<MainView> view,
                                server::api::RenameRequest request) {
  auto renamed = co_await view->client().json<server::api::OkResponse>(client::Method::post,
                                                                       "/rename", request);
  if (!renamed) {
    view->flash(NoticeGlyph::error, renamed.error().text());
    co_return;
  }
  // The new name is not written into the state here; the title follows from what the refresh
  // loads.
  view->refresh();
}

// The lock is passed by reference: it is a member of the window, which `view` keeps alive while
// the task waits.
async::Task<void> flip_image_sender(std::shared_ptr<MainView> view, std::string sender,
                                    async::Mutex& turn) {
  auto flipped =
      co_await reader::toggle_image_sender(*view->app(), view->client(), std::move(sender), turn);
  if (!flipped) {
    view->flash(NoticeGlyph::error, flipped.error().text());
    co_return;
  }
  view->render_reader();
}

async::Task<void> open_url(std::shared_ptr<MainView> view, std::string url) {
  auto opened = co_await view->client().invoke("opener:open", json::Object{{"target", url}});
  if (!opened) log::error("open link", opened.error());
}

}  // namespace

// Saves or opens one file and reports the outcome. Opening says nothing when it succeeds.
async::Task<void> MainView::file_now(std::shared_ptr<MainView> view, Target target, bool save) {
  // A saved file is named as it was written: the save dialog lets the person rename it.
  client::ApiResult<std::string> done;
  if (save && target.file) {
    done = co_await files::save(*std::move(target.file), view->client());
  } else {
    auto ran = co_await run(save ? Verb{verbs::Save{}} : Verb{verbs::Open{}}, std::move(target),
                            view->client());
    if (!ran) done = std::unexpected(std::move(ran).error());
  }
  if (!done) {
    // A cancelled action ends quietly; every other error is shown.
    if (!done.error().is<client::ApiError::Cancelled>()) {
      view->flash(NoticeGlyph::error, done.error().text());
    }
    co_return;
  }
  if (save) view->flash(NoticeGlyph::save, "Saved " + *done);
}

// Loads the conversation being read and puts it into the state, or the error in its place. The
// number drawn from the application's counter marks this load as the window's latest, even when
// nothing is being read, so that an older load still under way is dropped when it returns.
async::Task<void> MainView::read_thread() {
  const auto generation = app_->reader_loads.fetch_add(1);
  std::optional<std::string> id;
  {
    auto state = this->state();
    state->reader_generation = generation;
    id = reading_id(*state);
  }
  if (!id) co_return;
  auto client = this->client();
  // The stamp is taken before the request goes out and handed over with the answer, so it tells of
  // the identities as they were when they were asked for.
  const auto known = app_->identities.stamp();
  // The three requests run together; the joins are nested because each one pairs two tasks.
  auto [thread, rest] = co_await async::join(client.thread(*id),
                                             async::join(client.message(*id), client.identities()));
  auto [detail, identities] = std::move(rest);
  if (identities) app_->identities.refresh(known, std::move(identities->identities));
  std::optional<Thread> loaded;
  std::string failure;
  if (thread) {
    // The images are fetched before the state is locked, so the conversation arrives complete and
    // the lock is never held over the network.
    loaded = co_await reader::with_inline_images(*std::move(thread), *id, client);
  } else {
    failure = thread.error().text();
  }
  std::optional<MainState::WordsBack> back;
  // A thread opened as a page leaves the keys where the window put them as the list's row went:
  // on the page's back arrow. Its messages' own controls take them only when the person goes
  // there, so that Enter on a page just opened never shows a message's raw headers.
  {
    auto state = this->state();
    // If load 7 is still waiting when load 8 starts, load 7 finds 8 here and leaves everything
    // alone. The id is checked too, as the person may have opened another row without a new load
    // having begun.
    if (state->reader_generation != generation || reading_id(*state) != id) co_return;
    if (loaded) {
      reader::adopt(state->reader, *std::move(loaded));
    } else {
      // The old conversation must go as well: draw_reader looks at the error only when no thread
      // is held.
      state->reader.thread.reset();
      state->reader.error = std::move(failure);
    }
    // The detail may fail on its own; the conversation is then shown without it, and an older
    // detail is not left standing beside it.
    state->reader.detail = detail ? std::optional(*std::move(detail)) : std::nullopt;
    // The words are taken out once, and only when their conversation has really loaded; otherwise
    // they wait for a later load. This follows adopt, which would overwrite the restored note with
    // the saved one if it ran afterwards.
    if (loaded && state->words_when_read && state->words_when_read->thread == *id) {
      back = std::exchange(state->words_when_read, std::nullopt);
      if (back->note) state->reader.note = *back->note;
    }
  }
  // The words written before a stop go back where they were being written, with the keys.
  if (back && back->name) {
    // begin_rename locks the state and redraws by itself, so it is called after the block above
    // and needs no render_reader. When both a note and a name come back, the name field gets the
    // keys.
    begin_rename(std::nullopt, *back->name);
    handle_.focus_named(state()->phone ? "thread-name-phone" : "thread-name");
  } else {
    render_reader();
    if (back) handle_.focus_named("note");
  }
  // With `words_when_read` emptied, the copy round now follows the note and name in the reader
  // itself.
  copy_words_soon();
  hydrate();
}

// Starts a fetch of bodies the server has not got yet, at most one for the same conversation at a
// time, and ends the fetching state once there is nothing to fetch.
void MainView::hydrate() {
  // An unknown reachability counts as not reachable here, so no fetch starts before the state of
  // the connection is known.
  const bool reachable = app_->sync_status.get().reachable == true;
  std::optional<std::string> wanted;
  bool changed = false;
  {
    auto state = this->state();
    const auto id = reading_id(*state);
    const auto& thread = state->reader.thread;
    // The thread held may still be that of another conversation, so its messages count only when
    // its id is the one being read.
    const bool missing = thread && thread->id == id &&
                         std::ranges::any_of(thread->response.messages, [](const auto& message) {
                           return !message.body_available;
                         });
    if (reachable && id && missing) {
      // Already asked for this conversation. The task's own redraws and further loads come back
      // here, and without this return each could start the same request again.
      if (state->reader.hydrating == id) return;
      state->reader.hydrating = id;
      state->fetching = true;
      wanted = id;
      // Nothing is missing any more, the mail server is out of reach, or another conversation is
      // shown: forgetting the id allows a later request for the same conversation.
      changed = true;
    } else if (state->reader.hydrating) {
      state->reader.hydrating.reset();
      state->fetching = false;
      changed = true;
    }
  }
  if (changed) render_reader();
  if (wanted) {
    start([id = *wanted](std::shared_ptr<MainView> me) { return run_hydrate(std::move(me), id); });
  }
}

void MainView::render_reader() {
  // Some forty inputs change together: the host gets them in one batch, not one batch each.
  window_->batch([&] { draw_reader(); });
}

// Sends the whole reader to the view from one locked look at the state. The application's values
// are read first, and the lock is then held to the end, so callers must have let go of theirs.
void MainView::draw_reader() {
  Outside outside{.clock = app_->prefs.get().clock,
                  .reachable = app_->sync_status.get().reachable,
                  .senders = reader::image_senders(app_->settings.get()),
                  .workflow = app_->workflow.get(),
                  .can_write = app_->can_write(),
                  .admin = app_->workspace_admin(),
                  .deletable = can_purge()};
  auto state = this->state();
  const auto& reader = state->reader;
  const auto id = reading_id(*state);
  const auto shown_rows = main_view::shown(*state, outside.zone.now());
  const auto& shown = *shown_rows;
  const bool screening_list = shown.kind == ListKind::requests && state->query.empty();
  const bool screening = screening_list && reader::has_row(*state, shown);
  const bool sent = reader.detail && std::ranges::contains(reader.detail->tags, "dir:sent");
  // The list row is looked up only for a conversation whose opened message was sent from here. It
  // is null when the list shown does not hold that conversation, and the sender commands are then
  // left out.
  const auto* row = sent && id ? shown.target(*id) : nullptr;
  // The menu is set before the early returns below, so it is right even when nothing is open or
  // the load failed.
  set_thread_commands(handle_,
                      reader::thread_commands({
                          .can_write = outside.can_write,
                          .admin = outside.admin,
                          .phone = state->phone,
                          .has_state = reader.thread && reader.thread->response.state.has_value(),
                          .screening_list = screening_list,
                          .has_row = screening,
                          .sender = reader::sender(reader.detail, row ? row->sender : std::nullopt),
                          .query = state->query,
                          .workflow = outside.workflow,
                      }));
  if (!id) {
    handle_.set_input(input::reader.index, json::Value(wire(ReaderState::none)));
    return;
  }
  // No conversation is held yet: either its load failed or it is still under way. The inputs
  // further down keep their earlier values, as the reader's state decides what is shown.
  if (!reader.thread) {
    handle_.set_input(input::reader_error.index, json::Value(reader.error.value_or("")));
    handle_.set_input(input::reader.index,
                      json::Value(wire(reader.error ? ReaderState::error : ReaderState::loading)));
    return;
  }
  const auto& thread = reader.thread->response;
  const auto identities = app_->identities.get();
  const auto fold = reader::fold(thread, reader.expanded, state->earlier_shown);
  const bool beside = reader_follows(*state);
  // The details rail needs a conversation opened as a page, not one following the list beside it,
  // and a window that is neither a phone's nor in the two size classes named here.
  const bool rail = state->page && !beside && state->details_open && !state->phone &&
                    state->size_class != "compact" && state->size_class != "w800";
  const bool narrow = reader::narrow_verbs(state->size_class, beside, rail);
  const auto edge = state->phone ? "none" : "all";
  const auto fill = state->phone ? "bg.app" : "";

  // The rows are built once and used twice: spread over the cards by message id, and whole for the
  // conversation's list of files.
  const auto file_rows = reader::files(*reader.thread, reader.detail);
  std::vector<Message> cards;
  cards.reserve(thread.messages.size());
  for (std::size_t i = 0; i < thread.messages.size(); ++i) {
    auto& drawn =
        cards.emplace_back(card(thread.messages[i], i, thread, reader, fold, *state, outside));
    // Each file shows under the message whose part it is.
    for (const auto& file : file_rows) {
      if (file.message_id == drawn.id) drawn.files.push_back(file_row(file));
    }
    drawn.has_files = !drawn.files.empty();
  }
  const auto senders = reader::people(thread);
  std::vector<Person> people;
  people.reserve(senders.size());
  for (const auto& sender : senders) {
    people.push_back({.address = sender.address,
                      .initials = text::initials(sender.name),
                      .color = std::string(stream::face_color(sender.address)),
                      .name = sender.name});
  }
  std::vector<Tag> tags;
  for (auto& tag : reader::visible_tags(reader.detail)) tags.push_back({std::move(tag)});
  std::vector<ThreadFile> files;
  files.reserve(file_rows.size());
  for (const auto& file : file_rows) files.push_back(file_row(file));

  const auto set = [&](ravu::ui::InputSlot slot, json::Value value) {
    handle_.set_input(slot.index, std::move(value));
  };
  set(input::thread_id, json::Value(thread.thread));
  set(input::renaming, json::Value(state->renaming));
  set(input::thread_title, json::Value(reader::title(thread)));
  // The conversation held is known by the key of its row, which the reader opened it by; the
  // conversation's own id is another.
  set(input::title_holds_keys, json::Value(held_open(*state, shown) == id));
  set(input::thread_name, json::Value(reader.name));
  set(input::thread_name_chosen, json::Value(!state->rename_resumed));
  set(input::thread_count, json::Value(std::format("{}", thread.messages.size())));
  // Opened at its end, a thread keeps its newest message's head in sight; the head of a thread
  // of one message is the thread's own, its verbs and its subject.
  set(input::thread_head_kept, json::Value(thread.messages.size() == 1));
  set(input::thread_account, json::Value(reader.detail ? reader.detail->account : ""));
  set(input::thread_until, json::Value(stream::until(outside.zone, thread.until, outside.clock)));
  set(input::screening, json::Value(screening));
  set(input::reply_bar_shown, json::Value(!screening));
  // In the Trash list the trash button deletes for good, offered as the confirmation offers it.
  set(input::can_delete, json::Value(more_for(state->query) != "Trash" ||
                                     (outside.deletable && stream::deletable(outside.workflow))));
  set(input::pin_label, json::Value(thread.pinned ? "Unpin" : "Pin"));
  set(input::pin_tip, json::Value(thread.pinned ? "Unpin · P" : "Pin · P"));
  set(input::earlier_shown, json::Value(fold.earlier > 0));
  set(input::folds_shown, json::Value(fold.any()));
  set(input::earlier_edge, json::Value(fold.earlier < fold.first_open ? "bottom" : "none"));
  set(input::fold_edge, json::Value(edge));
  set(input::fold_fill, json::Value(fill));
  set(input::att_edge, json::Value(edge));
  set(input::att_fill, json::Value(fill));
  set(input::earlier_label, json::Value(std::format("{} earlier messages", fold.earlier)));
  set_rows(handle_, input::messages, std::move(cards));
  set(input::note, json::Value(reader.note));
  set(input::note_dirty, json::Value(reader::note_dirty(reader)));
  set(input::reply_label, json::Value(reader::reply_label(thread, identities)));
  set(input::rail_shown, json::Value(rail));
  // However narrow the reader, its verbs stay on one line: a narrow row draws them as icons.
  set(input::verbs_direction, json::Value(narrow ? "vertical" : "horizontal"));
  set(input::verbs_align, json::Value(narrow ? "start" : "center"));
  set(input::verbs_grow, json::Value(narrow ? 0 : 1));
  set(input::states_direction, json::Value("horizontal"));
  set(input::thread_people, json::Value(reader::people_line(senders, identities)));
  set_rows(handle_, input::people, std::move(people));
  set(input::detail_shown, json::Value(reader.detail.has_value()));
  set(input::tags_shown, json::Value(!tags.empty()));
  set_rows(handle_, input::tags, std::move(tags));
  set(input::files_shown, json::Value(!files.empty()));
  set(input::files_heading, json::Value(std::format("Files · {}", files.size())));
  // The heading's count and the shown flag are read before this line because the rows are moved
  // away here.
  set_rows(handle_, input::thread_files, std::move(files));
  set(input::reader, json::Value(wire(ReaderState::thread)));
}

void MainView::toggle_message(const std::string& id, bool expanded) {
  {
    auto state = this->state();
    if (expanded) {
      // The newest message is open whether or not its id is in this set, so erasing it folds
      // nothing.
      state->reader.expanded.insert(id);
    } else {
      state->reader.expanded.erase(id);
    }
  }
  render_reader();
  // The message opened or folded keeps the keyboard, as the card or line it has become.
  focus_message(id);
}

// Puts the keyboard on a message in whatever form it is drawn now. A message the conversation does
// not hold is ignored.
void MainView::focus_message(const std::string& id) {
  std::string name;
  {
    auto state = this->state();
    const auto& reader = state->reader;
    if (!reader.thread) return;
    const auto& messages = reader.thread->response.messages;
    const auto at =
        std::ranges::find(messages, id, &server::api::ThreadMessageResponse::message_id);
    if (at == messages.end()) return;
    const auto index = static_cast<std::size_t>(at - messages.begin());
    const bool last = index + 1 == messages.size();
    switch (
        reader::fold(reader.thread->response, reader.expanded, state->earlier_shown).place(index)) {
      // A message hidden behind the "earlier messages" line has no control of its own to take the
      // keyboard.
      case reader::Fold::Place::earlier: return;
      case reader::Fold::Place::folded: name = "folded-line"; break;
      // An open card takes it on its headers button, the first control of its head that stands
      // alone; a card folded to one line, on that line.
      case reader::Fold::Place::loose:
        name = last || reader.expanded.contains(id) ? "message-headers-toggle" : "message-line";
        break;
    }
    // The phone layout has its own nodes under the same names with a suffix: an open card there is
    // reached as "message-headers-toggle-phone".
    if (state->phone) name += "-phone";
  }
  handle_.focus_named(name, id);
}

void MainView::toggle_headers(const std::string& id) {
  {
    auto state = this->state();
    // erase returns how many ids it removed: 0 means the headers were closed, so the id is added;
    // 1 means they were open and are now closed.
    if (!state->reader.headers.erase(id)) state->reader.headers.insert(id);
  }
  render_reader();
}

void MainView::toggle_quote(const std::string& id) {
  {
    auto state = this->state();
    // The same flip as for the headers: the id is in the set exactly while the quote is open.
    if (!state->reader.quotes.erase(id)) state->reader.quotes.insert(id);
  }
  render_reader();
}

void MainView::note_changed(std::string text) {
  // The lock lasts only for this statement and is free again when render_reader takes it.
  state()->reader.note = std::move(text);
  render_reader();
  copy_words_soon();
}

// Sends the note if it was changed. The id and the text are copied under the lock, so typing on
// while the request runs does not change what is sent.
void MainView::save_note() {
  if (!app_->can_write()) return;
  server::api::ThreadTextRequest request;
  {
    auto state = this->state();
    if (!reader::note_dirty(state->reader)) return;
    const auto id = reading_id(*state);
    if (!id) return;
    auto sending = std::pair(*id, state->reader.note);
    // The same text for the same conversation is already on its way. A different text is sent even
    // while the first is pending, and its pair replaces the one stored.
    if (state->reader.note_sending == sending) return;
    state->reader.note_sending = std::move(sending);
    request = {.message_id = *id, .text = state->reader.note, .base_version = std::nullopt};
  }
  start([request = std::move(request)](std::shared_ptr<MainView> me) {
    return save_note_now(std::move(me), request);
  });
}

// Tells whether the conversation being read has loaded, so that its fields can be edited; a thread
// left from another conversation does not count. Otherwise it shows a notice, such as "No
// conversation to rename" for the field "rename".
bool MainView::loaded_for(std::string_view field, std::optional<std::uint32_t> pressed) {
  {
    auto state = this->state();
    if (state->reader.thread && state->reader.thread->id == reading_id(*state)) return true;
  }
  auto notice = "No conversation to " + std::string(field);
  flash(NoticeGlyph::error, notice);
  // The words typed next were meant for the field: their letters are dropped while the notice
  // stands. The field is not asked for, since a request for it would stand until a conversation
  // next opens and take the keys there.
  app_->drop_keys_typed_on(pressed, std::move(notice));
  return false;
}

void MainView::focus_note(std::optional<std::uint32_t> pressed) {
  // Write access is tested first, so a member who may only read gets neither the field nor the
  // notice.
  if (!app_->can_write() || !loaded_for("write a note on", pressed)) return;
  if (const auto* node = ravu::ui::node_named(Zarno::descriptor().nodes, "note")) {
    handle_.focus(node->node);
  }
}

// Moves the keyboard out of the note and returns true only if the note had it, so the caller knows
// whether anything was done.
bool MainView::leave_note() {
  const auto& nodes = Zarno::descriptor().nodes;
  const auto* note = ravu::ui::node_named(nodes, "note");
  if (note == nullptr || handle_.focused() != note->node) return false;
  keys_home();
  return true;
}

void MainView::start_rename(std::optional<std::uint32_t> pressed) {
  if (!app_->can_write()) return;
  if (loaded_for("rename", pressed)) begin_rename();
}

// Opens the name field with the resumed words, or with the current title when there are none.
// `menu` names the button of the menu the rename was chosen from, if it was.
void MainView::begin_rename(std::optional<std::string_view> menu,
                            std::optional<std::string> resumed) {
  std::string field = "thread-name";
  {
    auto state = this->state();
    if (!state->reader.thread) return;
    state->rename_resumed = resumed.has_value();
    state->reader.name =
        resumed ? *std::move(resumed) : reader::title(state->reader.thread->response);
    // The place to return to is noted only when a rename begins. Starting again while the field is
    // open would otherwise record the field itself.
    if (!state->renaming) {
      const auto* button = menu ? ravu::ui::node_named(Zarno::descriptor().nodes, *menu) : nullptr;
      state->rename_from = handle_.focused_request();
      // From a menu, the keyboard goes back to the menu's button and not to what had the focus at
      // this moment.
      if (button != nullptr) {
        platform::json::Object back;
        back["op"] = "focus";
        back["node"] = button->node;
        state->rename_from = std::move(back);
      }
    }
    state->renaming = true;
    // commit_rename reads this to tell the closing menu taking the keyboard from the person
    // leaving the field.
    state->rename_menu_closing = menu.has_value();
    if (state->phone) field += "-phone";
  }
  render_reader();
  // The field is given the keyboard outright: a menu that closes hands it back to its button.
  if (menu) handle_.focus_named(field);
}

void MainView::thread_name_changed(std::string text) {
  {
    auto state = this->state();
    state->reader.name = std::move(text);
    // Typing proves that the field has the keyboard, so the next commit is meant and must not be
    // held back.
    state->rename_menu_closing = false;
  }
  copy_words_soon();
}

// Ends the rename and sends the name if it is a new one. It may be called more than once for one
// rename: after the first time `renaming` is off and nothing further is sent.
void MainView::commit_rename() {
  if (!app_->can_write()) return;
  std::optional<std::string> menu_closing;
  {
    auto state = this->state();
    // The first commit after a start from a menu is used up here: the field gets the keyboard back
    // and stays open.
    if (state->renaming && std::exchange(state->rename_menu_closing, false)) {
      menu_closing = state->phone ? "thread-name-phone" : "thread-name";
    }
  }
  if (menu_closing) {
    handle_.focus_named(*menu_closing);
    return;
  }
  std::optional<server::api::RenameRequest> request;
  {
    auto state = this->state();
    // While the question about discarding the name is open, the rename is neither ended nor sent.
    if (!state->renaming || state->rename_asked) return;
    state->renaming = false;
    const std::string name(platform::text::trim(state->reader.name));
    const auto id = reading_id(*state);
    // An empty or unchanged name closes the field without a request. With the title "Invoices",
    // typing " Invoices " is trimmed to the same text and nothing is sent.
    if (state->reader.thread && !name.empty() && id &&
        name != reader::title(state->reader.thread->response)) {
      request = server::api::RenameRequest{.message_id = *id, .name = name};
    }
  }
  render_reader();
  // With `renaming` off, the next copy round finds no name being written and takes its copy off
  // the desk.
  copy_words_soon();
  if (request) {
    start([request = *std::move(request)](std::shared_ptr<MainView> me) {
      return finish_rename(std::move(me), request);
    });
  }
}

void MainView::submit_rename() {
  bool renaming = false;
  {
    auto state = this->state();
    renaming = state->renaming;
    // A submitted name is always meant, so the mark is cleared first; otherwise commit_rename
    // would only give the field the keyboard again.
    state->rename_menu_closing = false;
  }
  commit_rename();
  // The keyboard returns only if this call ended a rename; it stays in place when the question
  // about discarding kept the field open.
  if (renaming && !state()->renaming) return_from_rename();
}

void MainView::return_from_rename() {
  std::optional<platform::json::Object> from;
  std::optional<std::string> newest;
  {
    auto state = this->state();
    // The place is taken out as it is used, so a later return cannot jump back to it a second
    // time.
    from = std::exchange(state->rename_from, std::nullopt);
    if (state->reader.thread && !state->reader.thread->response.messages.empty()) {
      newest = state->reader.thread->response.messages.back().message_id;
    }
  }
  // Without a noted place, the newest message takes the keyboard.
  if (from) {
    handle_.queue_focus(*std::move(from));
  } else if (newest) {
    focus_message(*newest);
  }
}

// Leaves the name field at once when the title is unchanged; a changed one is asked about first.
void MainView::escape_rename() {
  bool changed = false;
  {
    auto state = this->state();
    if (!state->renaming) return;
    changed =
        state->reader.thread && state->reader.name != reader::title(state->reader.thread->response);
    if (changed) {
      // `renaming` stays on, so the field and its words are still there behind the question.
      // keep_renaming or discard_rename settles it.
      state->rename_asked = true;
    } else {
      state->renaming = false;
    }
  }
  if (changed) {
    render_overlays();
    return;
  }
  render_reader();
  return_from_rename();
}

void MainView::keep_renaming() {
  state()->rename_asked = false;
  render_overlays();
}

void MainView::discard_rename() {
  {
    auto state = this->state();
    // Both marks go together: a question left standing would block the commit of the next rename.
    // The typed words may stay in the reader, since begin_rename replaces them.
    state->rename_asked = false;
    state->renaming = false;
  }
  render_overlays();
  render_reader();
  copy_words_soon();
  return_from_rename();
}

void MainView::open_file_row(std::string_view key) {
  {
    auto state = this->state();
    // The key has the form file_key gives it, so "m12#2" opens the page "m12". A key without "#"
    // closes the page.
    const auto hash = key.find('#');
    if (hash == std::string_view::npos) {
      state->page.reset();
    } else {
      state->page = std::string(key.substr(0, hash));
    }
  }
  render();
}

void MainView::load_remote(const std::string& id) {
  // This lets in the remote images of this one message and stores nothing with the server, unlike
  // always_remote.
  state()->reader.remote.insert(id);
  render_reader();
}

void MainView::always_remote(const std::string& id) {
  std::optional<std::string> sender;
  {
    auto state = this->state();
    if (!state->reader.thread) return;
    const auto& messages = state->reader.thread->response.messages;
    const auto message =
        std::ranges::find(messages, id, &server::api::ThreadMessageResponse::message_id);
    // Without a sender address there is nothing to put in the preference.
    if (message == messages.end() || !message->from) return;
    sender = message->from;
  }
  // The task flips the preference, so calling this for a sender already in the list takes the
  // sender out again.
  start([this, sender = *std::move(sender)](std::shared_ptr<MainView> me) {
    return flip_image_sender(std::move(me), sender, image_senders_turn_);
  });
}

void MainView::open_link(std::string url) {
  // The scheme is compared in lower case, so "HTTPS:" passes too, and links of any other kind,
  // such as "mailto:", do nothing. The address is passed on as it was written, because its path
  // may depend on case.
  const auto lower = platform::text::ascii_lower(url);
  if (!lower.starts_with("http://") && !lower.starts_with("https://")) return;
  start([url = std::move(url)](std::shared_ptr<MainView> me) {
    return open_url(std::move(me), url);
  });
}

void MainView::thread_file(const std::string& key, bool save) {
  std::optional<model::FileRow> file;
  {
    auto state = this->state();
    if (!state->reader.thread) return;
    // The rows are built anew from the conversation held now, so a key from one that has since
    // been left matches nothing and the call ends without a task.
    for (auto& row : reader::files(*state->reader.thread, state->reader.detail)) {
      if (reader::file_key(row.message_id, row.part_id) == key) {
        file = std::move(row);
        break;
      }
    }
  }
  if (!file) return;
  Target target{.id = key, .sender = std::nullopt, .file = std::move(file)};
  start([target = std::move(target), save](std::shared_ptr<MainView> me) {
    return file_now(std::move(me), target, save);
  });
}

}  // namespace zarno::main_view
