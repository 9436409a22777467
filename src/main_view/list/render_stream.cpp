/*
 * Sends the list side of the main view to the window handle: title, chips, batch actions, bands,
 * the state of the stream and the file or mail rows. A pass copies the application's facts first,
 * then takes the main state and works from one set of shown rows, so that labels, menus and
 * selection agree. Error, loading and empty are decided before rows are sent, the plain mail or
 * files state after them. Mail rows go out as the kind of change that draw_mail_rows reports, and
 * the keys are moved last, once the state is let go.
 */
#include <array>
#include <format>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ravu/core/host/locale.hpp"
#include "src/main_view/controller.hpp"
#include "src/main_view/inputs.hpp"
#include "src/main_view/list/list_facts.hpp"
#include "src/main_view/list/list_names.hpp"
#include "src/main_view/list/mail_rows.hpp"
#include "src/main_view/list/reading.hpp"
#include "src/main_view/list/shown.hpp"
#include "src/main_view/menus/menus.hpp"
#include "src/text/palette.hpp"

namespace zarno::main_view {
namespace {

using platform::json::Value;

// The switch has no default label, so a compiler that warns about unhandled enumerators can point
// at a new one; `shown` breaks out to share the final return.
ravu::ui::ListBase list_base(stream::RowSend::Base base) {
  switch (base) {
    case stream::RowSend::Base::aside: return ravu::ui::ListBase::aside;
    case stream::RowSend::Base::back: return ravu::ui::ListBase::back;
    case stream::RowSend::Base::shown: break;
  }
  return ravu::ui::ListBase::shown;
}

Value text(std::string_view words) { return Value(boost::json::string_view(words)); }

// Works for any row type with a const into_value(), and keeps the order of the rows, which is the
// order the window gets them in.
template <class Row>
std::vector<Value> values(const std::vector<Row>& rows) {
  std::vector<Value> out;
  out.reserve(rows.size());
  for (const auto& row : rows) out.push_back(row.into_value());
  return out;
}

Value strings(const std::vector<std::string>& texts) {
  platform::json::Array out;
  for (const auto& each : texts) out.emplace_back(boost::json::string_view(each));
  return out;
}

// What the pass reads of the application, each under its own lock.
struct AppFacts {
  std::optional<model::WorkflowResponse> workflow;
  time::Clock clock = time::Clock::h24;
  bool intro_unseen = true;
  // None while the accounts are not known yet.
  std::optional<bool> no_accounts;
  bool can_write = false;
  bool admin = false;
  bool hosted_reachable = false;
};

// The facts are copied one after another, not as one snapshot, so two of them may come from
// slightly different moments. Within one pass each stays fixed, however the application changes
// meanwhile.
AppFacts app_facts(const app::App& app) {
  AppFacts facts;
  facts.workflow = app.workflow.get();
  facts.clock = app.prefs.get().clock;
  if (auto settings = app.settings.get()) {
    // Only a boolean true under "intro_seen" counts as seen. Missing settings, preferences that
    // are no object, an absent key or a value of another type all leave the intro unseen.
    const auto* prefs = settings->prefs.if_object();
    const auto* seen = prefs ? prefs->if_contains("intro_seen") : nullptr;
    facts.intro_unseen = !(seen && seen->is_bool() && seen->get_bool());
  }
  // An account list that is known and empty gives true; one not known yet leaves the fact without
  // a value, which render_stream draws as loading instead of claiming there are no accounts.
  if (auto accounts = app.accounts.get()) facts.no_accounts = accounts->empty();
  facts.can_write = app.can_write();
  facts.admin = app.workspace_admin();
  // Reachability not known yet counts as not reachable.
  facts.hosted_reachable = app.sync_status.get().reachable.value_or(false);
  return facts;
}

// The ids the native list shows selected: the marks, else none while the reader holds the keys
// on a conversation that left the list, else the aimed row when shown, else the first row.
std::vector<std::string> selection_ids(const MainState& state, const Shown& shown) {
  // Marks win over the other cases and are returned as they are, without checking that each is
  // still shown.
  if (!state.marked.empty()) return state.marked;
  if (held_open(state, shown)) return {};
  if (state.aimed && shown.target(*state.aimed)) return {*state.aimed};
  if (!shown.targets.empty()) return {shown.targets.front().id};
  return {};
}

// The row under the cursor: the aimed row when shown, else the first row; empty with none.
std::string selection_cursor(const MainState& state, const Shown& shown) {
  // Unlike selection_ids, this looks at neither the marks nor a conversation held open: in the
  // latter case nothing is selected, yet the cursor still has a row to wait on.
  if (state.aimed && shown.target(*state.aimed)) return *state.aimed;
  return shown.targets.empty() ? std::string() : shown.targets.front().id;
}

// Whether the rows shown are not yet those of the list: the first rows of a load still running,
// or those of the words before standing in. Finding none among them says nothing of the list.
bool arriving(const MainState& state) {
  return state.loaded && (state.loaded->partial || state.loaded->at != stream::at(state));
}

}  // namespace

// True for a search only while the mirror has caught up and the server is reachable; an unknown
// answer to either counts as no.
bool MainView::augment(std::string_view query) const {
  if (!is_search(query)) return false;
  const bool caught_up = app_->mirror_progress.with([](const auto& progress) {
    // The progress is a variant: any alternative but the optional one, or an optional with no
    // value, reads as not caught up.
    const auto* read =
        std::get_if<std::optional<server::bucket::mirror::MirrorProgress>>(&progress);
    return read && *read && (*read)->caught_up;
  });
  return caught_up && app_->sync_status.get().reachable.value_or(false);
}

void MainView::render_stream() {
  // Taken before the main state, so the application's locks are not waited for while the state is
  // held. `workflow` below points into this copy and must not outlive it.
  const auto facts = app_facts(*app_);
  const auto zone = time::desktop_zone();
  const auto* workflow = facts.workflow ? &*facts.workflow : nullptr;
  const auto& h = handle_;
  auto set = [&](ravu::ui::InputSlot slot, Value value) {
    h.set_input(slot.index, std::move(value));
  };
  // Decided while the state is held, acted on after the block has let it go.
  bool keys_to_empty = false;
  // The list that holds the keys and has no rows left gives them to its empty state, which takes
  // them in its place, rather than to the toolkit's first control.
  constexpr std::array<std::string_view, 2> lists{"mail", "files"};
  // Asked before any input changes, so it tells where the keys were before this pass swaps the
  // rows for an empty state.
  const bool list_keys = keys_on(lists);
  {
    auto state = this->state();
    // `shown` refers into what `shown_rows` holds, so the latter has to live to the end of the
    // block; draw_mail_rows is handed it too.
    const auto shown_rows = main_view::shown(*state, unix_now());
    const auto& shown = *shown_rows;
    const auto page = current_page(*state);
    const bool page_matches = page.messages || page.files;
    const auto flags =
        stream::list_flags(state->query, shown.kind, stream::deletable(facts.workflow));
    const auto title = list_title(state->view, state->query, workflow);

    set(input::head_title, text(title));
    set(input::types_shown, flags.files);
    h.set_list(input::type_chips.index, values(stream::type_chips(page.files, state->file_kind)));
    set(input::augmenting, page_matches && state->loaded->augmenting);
    set(input::filter, text(state->filter_text));
    h.set_list(input::scopes.index,
               values(std::vector<Pick>{{"list", state->list_label}, {"all", "All mail"}}));
    set(input::scope, text(state->search_all ? "all" : "list"));
    h.set_list(input::scope_chips.index,
               values(std::vector<ScopeChip>{
                   {"list", state->list_label, ChipGlyph::inbox, !state->search_all},
                   {"all", "All mail", ChipGlyph::all, state->search_all}}));
    set(input::marking, !state->marked.empty());
    set(input::marked_count, text(std::format("{} selected", state->marked.size())));

    // The batch inputs below all come from this one result, so the labels, menus and enabled flags
    // describe the same marks and the same busy state.
    const auto batch =
        stream::batch_facts(flags, shown, state->marked, state->selecting, state->busy, workflow,
                            menus::destinations(workflow, state->view, state->query));
    set(input::batch_kind, text(wire(batch.kind)));
    set(input::batch_idle, batch.idle);
    h.set_list(input::routes.index, values(batch.routes));
    h.set_list(input::move_destinations.index, values(batch.move_destinations));
    set(input::can_clear_state, batch.can_clear_state);
    h.set_list(input::mark_options.index, values(batch.mark_options));
    // One set of states feeds two lists, the thread's and the batch's, so the two offer the same
    // choices.
    h.set_list(input::thread_states.index, values(batch.states));
    h.set_list(input::batch_states.index, values(batch.states));
    h.set_list(input::state_entries.index, values(batch.state_entries));
    h.set_list(input::rule_scopes.index, values(batch.rule_scopes));
    set(input::can_screen, batch.can_screen);
    set(input::can_route, batch.can_route);
    set(input::delete_label, text(batch.delete_label));
    set(input::batch_busy, batch.busy);
    set(input::batch_delete_enabled, batch.delete_enabled);
    set(input::back_to_screener_enabled, batch.back_to_screener_enabled);
    set(input::select_all_label, text(batch.select_all_label));
    set(input::me_sorts_shown, false);
    h.set_list(input::me_sorts.index, {});
    set(input::me_types_shown, false);
    h.set_list(input::me_types.index, {});
    h.set_list(input::me_actions.index, {});
    set(input::batch_move_shown, !batch.move_entries.empty());
    h.set_list(input::batch_move_entries.index, values(batch.move_entries));
    set(input::approve_routes, !batch.routes.empty());
    h.set_list(input::approve_entries.index, values(batch.approve_entries));

    const auto bands = stream::bands(flags, facts.intro_unseen, state->declined_count);
    set(input::head_subtitle_shown, false);
    set(input::head_band, bands.head_band);
    set(input::phone_band, false);
    set(input::intro_shown, bands.intro_shown);
    set(input::intro_strip_shown, bands.intro_strip_shown);
    set(input::hosted_reachable, facts.hosted_reachable);
    set(input::band_action, text(wire(bands.band_action)));
    set(input::screened_out_label, text(bands.screened_out_label));

    set(input::row_shape, text(wire(RowShape::narrow)));
    set(input::empty_grow, 1.0);
    // The reader follows the cursor only in a split layout, on a page that is not of files and at
    // a wide enough size. If one of these fails, for example on a files page, a click has to open
    // the row.
    const bool follows =
        state->layout_split && !page.files && wide_enough_beside(state->size_class);
    set(input::click_opens, !follows);
    // Sent on other lists too, as an empty array, so that the words of an earlier search do not
    // linger.
    platform::json::Array terms;
    if (flags.search) {
      for (auto word : text::query_terms(state->query))
        terms.emplace_back(boost::json::string_view(word));
    }
    set(input::terms, std::move(terms));

    // No value means that there are rows to show. The order matters: an error wins over loading,
    // and loading over empty, so a list is not called empty before its load and the accounts are
    // known.
    std::optional<StreamState> status;
    if (state->list_error) {
      set(input::stream_error, text(*state->list_error));
      status = StreamState::error;
    } else if (!page_matches ||
               (shown.targets.empty() && (!facts.no_accounts.has_value() || arriving(*state)))) {
      set(input::stream_loading, true);
      status = StreamState::loading;
    } else if (shown.targets.empty()) {
      // The branches before this one have ruled out an unmatched page and unknown accounts, which
      // is what makes reading `loaded` and `no_accounts` valid here. A search that was cut gets
      // its own words, as finding no rows in it does not prove there are none.
      auto empty = state->loaded->cut
                       ? stream::cut_search_state(state->query)
                       : stream::empty_state(*facts.no_accounts, state->within, state->query,
                                             state->view, shown.kind, title);
      set(input::empty_title, text(empty.title));
      set(input::empty_text, text(empty.text));
      set(input::empty_pad, text(*facts.no_accounts ? "none" : "empty-pad none"));
      set(input::empty_action, text(wire(empty.action)));
      status = StreamState::empty;
    }
    // Without a status the stream is set further down, after the rows have been sent, so the
    // window does not turn to a list whose rows are still to come.
    if (status) set(input::stream, text(wire(*status)));
    set(input::search_cut_shown,
        page_matches && state->loaded->cut && !shown.targets.empty() && !state->list_error);
    if (page_matches && status != StreamState::loading && state->keys_to_place &&
        state->loaded->generation >= *state->keys_to_place) {
      // The request to place the keys waits for a load at least as new as itself: asked at
      // generation 7, a page of generation 6 leaves it waiting, while 7 or 8 settles it. It is
      // dropped even when rows came, and then this step moves no keys.
      keys_to_empty = status == StreamState::empty;
      state->keys_to_place.reset();
    }
    if (list_keys && status == StreamState::empty) keys_to_empty = true;

    if (page_matches) {
      const auto selection = selection_ids(*state, shown);
      // Borrows the state's texts and captures `shown` by reference, so it serves only within this
      // block.
      const menus::MenuList menu_list{
          .view = state->view,
          .query = state->query,
          .can_write = facts.can_write,
          .admin = facts.admin,
          .deletable = stream::deletable(facts.workflow),
          .workflow = workflow,
          .unread = [&shown](std::string_view id) { return shown.unread(id); }};
      if (page.files) {
        std::vector<FileRow> rows;
        rows.reserve(shown.files.size());
        for (std::size_t i = 0; i < shown.files.size(); ++i) {
          rows.push_back(stream::file_row(shown.files[i], zone, facts.clock,
                                          menus::file_commands(menu_list, 1)));
        }
        h.set_list(input::file_rows.index, values(rows));
        set(input::file_selection, strings(selection));
      } else {
        // A day or offset that cannot be told is passed on as no value, and the rows are drawn all
        // the same.
        auto today = time::today(zone);
        auto offset = ravu::host::utc_offset_at(unix_now());
        stream::Inputs inputs{
            .view = state->view,
            .query = state->query,
            .workflow = facts.workflow,
            .today = today ? std::optional(*today) : std::nullopt,
            .utc_offset = offset ? std::optional<std::int64_t>(*offset) : std::nullopt,
            .unread_first = shown.unread_first,
            .has_unread = stream::has_unread(shown, flags.search),
            .no_purge = flags.no_purge,
            .clock24 = facts.clock == time::Clock::h24,
            .can_write = facts.can_write,
            .kind = shown.kind};
        // The rows shown are those of the page loaded, which may stand in for the list asked for.
        const auto list = state->loaded ? state->loaded->at : std::string();
        // Built before `inputs` is moved into draw_mail_rows, since it reads has_unread from
        // there; it also points at the local `zone`.
        const stream::RowContext context{.zone = &zone,
                                         .clock = facts.clock,
                                         .search = flags.search,
                                         .has_unread = inputs.has_unread,
                                         .kind = shown.kind,
                                         .can_write = facts.can_write,
                                         .drafts = state->query == drafts_query,
                                         .list = list};
        // Builds the menu for one row alone, even when that row is marked; an id that is not shown
        // gets no commands.
        auto own = [&](const std::string& id) -> std::vector<MailCommand> {
          const auto* target = shown.target(id);
          if (!target) return {};
          return menus::mail_commands(menu_list, std::span(target, 1));
        };
        // While two or more rows are marked, a marked row's menu acts on all of them.
        platform::json::Array marked_commands;
        // With a single mark the array stays empty, which leaves that row its own menu.
        if (state->marked.size() >= 2) {
          std::vector<Target> marked_targets;
          for (const auto& id : state->marked) {
            // Marks without a shown row are passed over: with a, b and c marked and only a and c
            // shown, the commands are worked out for those two.
            if (const auto* target = shown.target(id)) marked_targets.push_back(*target);
          }
          for (auto command : menus::mail_commands(menu_list, marked_targets)) {
            marked_commands.emplace_back(wire(command));
          }
        }
        auto drawn = this->drawn();
        // The branches below carry out the one kind of change reported; a kind that none of them
        // names sends no rows, and the window's list stays as it is.
        auto send = stream::draw_mail_rows(*drawn, std::move(inputs), shown_rows, context, own);
        if (send.kind == stream::RowSend::Kind::kept) {
          // The window holds the long list's rows as they were kept aside: none is built again.
          if (!h.put_back_list(input::mail_rows.index)) {
            // When the window cannot put its kept rows back, they are built again from the drawn
            // record and sent whole.
            h.set_list(input::mail_rows.index, values(stream::drawn_rows(*drawn, shown)),
                       ravu::ui::ListBase::back);
          }
        } else if (send.kind == stream::RowSend::Kind::all) {
          h.set_list(input::mail_rows.index, values(send.rows), list_base(send.base));
        } else if (send.kind == stream::RowSend::Kind::changed) {
          // Rows are matched by their "id" field, so only the changed ones need to be sent.
          h.update_list(input::mail_rows.index, "id", values(send.rows));
        } else if (send.kind == stream::RowSend::Kind::removed) {
          h.remove_from_list(input::mail_rows.index, "id", send.removed);
        } else if (send.kind == stream::RowSend::Kind::appended) {
          // An append can also alter rows already there; those are updated by id first, and the
          // call is skipped when there are none.
          if (!send.rows.empty()) h.update_list(input::mail_rows.index, "id", values(send.rows));
          h.append_to_list(input::mail_rows.index, values(send.appended));
        }
        set(input::marked_commands, std::move(marked_commands));
        set(input::mail_selection, strings(selection));
        // Marked rows are drawn chosen; the row the keys act on is drawn apart from them.
        set(input::mail_cursor,
            text(state->marked.empty() ? std::string() : selection_cursor(*state, shown)));
      }
      if (!status)
        set(input::stream, text(wire(page.files ? StreamState::files : StreamState::mail)));
    }
  }
  // The list the keys were sent to has come with no rows: the empty state shown in its place
  // takes them, as it takes the list's keys, rather than the toolkit's first control.
  if (keys_to_empty) handle_.focus_named("empty-state");
}

}  // namespace zarno::main_view
