/*
 * Works out from one set of facts the values that the window's bar, dock, menus and panes are
 * drawn from. bar_inputs first derives a few flags, such as whether the reader sits beside the
 * list or stands alone, then uses them across many inputs so that these agree with each other. A
 * Setter collects the results by slot index, single values apart from lists. gate_closed also
 * serves MainView::gated.
 */
#include "src/main_view/shell/bar.hpp"

#include <algorithm>
#include <format>

#include "platform/src/utf8.hpp"
#include "ravu/core/ui/tree.hpp"
#include "src/main_view/choices.hpp"
#include "src/main_view/inputs.hpp"
#include "src/main_view/list/list_names.hpp"
#include "src/main_view/list/reading.hpp"
#include "src/text/labels.hpp"

namespace zarno::main_view {

namespace {

// Cuts at the first separator: "a · b · c" gives "a", and text without one comes back whole.
std::string_view before_separator(std::string_view text) {
  auto cut = text.find(" · ");
  return cut == std::string_view::npos ? text : text.substr(0, cut);
}

// Removes one occurrence at most, and leaves text with another ending as it is.
std::string without_suffix(std::string text, std::string_view suffix) {
  if (text.ends_with(suffix)) text.resize(text.size() - suffix.size());
  return text;
}

// The search the reader came from, for its back button: the query when it is a search of its
// own, else the words typed.
std::string back_words(const BarFacts& facts) {
  // File, draft and other list queries are not searches of their own, so "is:file" falls back to
  // the typed words, which may be empty.
  const bool own_search = !facts.query.empty() && facts.query != "is:file" &&
                          facts.query != "is:draft" && !facts.query_is_list;
  return own_search ? facts.query : facts.search_words;
}

std::string back_label(const BarFacts& facts, std::string_view words) {
  if (words.empty()) return std::format("Back to {}", facts.title);
  // 24 characters are shown whole; 25 are cut to the first 23 and an ellipsis, so a label never
  // holds more than 24 between its quotes.
  if (utf8::count(words) < 25) return std::format("\u201c{}\u201d", words);
  return std::format("\u201c{}\u2026\u201d", utf8::prefix(words, 23));
}

class Setter {
 public:
  // Keeps a reference, so the BarInputs must outlive the setter. Entries are appended, and setting
  // a slot twice would leave two.
  explicit Setter(BarInputs& out) : out_(out) {}
  void operator()(ravu::ui::InputSlot slot, json::Value value) {
    out_.values.emplace_back(slot.index, std::move(value));
  }
  void text(ravu::ui::InputSlot slot, std::string_view value) { (*this)(slot, json::Value(value)); }
  template <class E>
  void choice(ravu::ui::InputSlot slot, E value) {
    // Enums travel as the text wire() gives for them.
    text(slot, wire(value));
  }
  void list(ravu::ui::InputSlot slot, std::vector<json::Value> rows) {
    out_.lists.emplace_back(slot.index, std::move(rows));
  }

 private:
  BarInputs& out_;
};

}  // namespace

// A session with a refresh stays open even when its access has expired, as it can be renewed.
// Without one, access must be non-empty and expire later than now: with now at 1000, an expiry of
// 1000 is closed and 1001 is open.
bool gate_closed(const std::optional<server::Session>& session, std::int64_t now_ms) {
  if (!session) return true;
  if (session->refresh) return false;
  return session->access.empty() || session->expires <= now_ms;
}

BarInputs bar_inputs(const BarFacts& facts) {
  BarInputs out;
  Setter set(out);
  const bool phone = facts.phone;
  // Reader beside the list: this needs the split layout, enough width, and neither the phone form
  // nor the files page.
  const bool preview =
      facts.layout_split && !phone && !facts.files_page && wide_enough_beside(facts.width);
  // The open thread has replaced the list. The dock, bar, back button and rail toggle all depend
  // on this.
  const bool reading_alone = facts.open_thread.has_value() && !preview;
  const bool offline = facts.status.reachable == false;
  const bool narrow = facts.width == "w800" || facts.width == "compact";
  const bool waiting = facts.requests > 0;
  const bool in_screener = facts.query.empty() && facts.view == "requests";
  const bool working = main_view::working(facts.status, facts.check);
  // An unset owner list counts as nothing importing.
  const bool some_importing =
      facts.status.owner && std::ranges::any_of(*facts.status.owner, importing);
  const auto activity = activity_text(facts.status, facts.can_check, working);
  const auto tip = activity_tip(facts.status, facts.check);
  const auto words = back_words(facts);

  set(input::can_write, facts.can_write);
  set.choice(input::screen, facts.gated ? Screen::gate : Screen::app);
  set(input::app_shown, !facts.gated);
  set.choice(input::form, phone ? Form::phone : Form::desk);
  set(input::panes_navigate, phone);
  set(input::bar_floats, phone);
  set.text(input::bar_lead, "none none none rail-clear");
  set.text(input::window_padding, phone ? "none" : "window");
  set.text(input::list_radius, phone ? "none" : "panel");
  set(input::selecting, facts.selecting);
  // On a phone the mark doubles as the title, or as the count of selected rows; on a desk it is a
  // plain button with a fixed label.
  if (!phone) {
    set.text(input::mark_label, "Jump to a view");
  } else if (facts.selecting) {
    set.text(input::mark_label, std::format("{} selected", facts.marked));
  } else {
    set.text(input::mark_label, facts.title);
  }
  set.choice(input::mark_icon, phone ? MarkIcon::name : MarkIcon::views);
  set.text(input::mark_presentation, phone ? "label" : "icon");
  set.text(input::mark_tip, phone ? "Jump to a view" : "Jump to a view (Ctrl+K)");
  set(input::mark_disclosure, phone && !facts.selecting);
  set(input::mark_shown, false);
  set.text(input::search_key, "Ctrl K");
  set(input::bar_more_shown, phone && !facts.selecting && !reading_alone && !facts.filter_open);
  // The order of the tests is the priority: on a phone, selecting rows while a thread is open
  // gives the batch dock, not the thread one. Outside the phone form, or at the gate, there is no
  // dock.
  Dock dock = Dock::home;
  if (facts.gated || !phone) {
    dock = Dock::none;
  } else if (facts.selecting) {
    dock = Dock::batch;
  } else if (reading_alone) {
    dock = Dock::thread;
  } else if (facts.filter_open) {
    dock = Dock::search;
  }
  set.choice(input::dock, dock);
  // The same slot takes a number while requests wait and a word when none do.
  if (waiting) {
    set(input::screener_count, facts.requests);
  } else {
    set.text(input::screener_count, "Requests");
  }
  set(input::screener_waiting, waiting);
  set.text(input::screener_label,
           waiting ? std::format("{} waiting", facts.requests) : std::string("Requests"));
  set(input::in_screener, in_screener);
  set(input::screener_button_shown, facts.requests_view);
  set(input::large_title, phone && !facts.filter_open);
  set(input::details_open, phone && reading_alone && facts.rail_open);
  set.choice(input::bar, reading_alone ? Bar::thread : Bar::view);
  set.text(input::title, facts.title);
  // Sorting needs a known account name. A phone also hides it while selecting, or when there is at
  // most one option to choose from; a desk shows it even then.
  SortShape shape = SortShape::choice;
  if (!facts.me_name || (phone && (facts.selecting || facts.sort_options.size() <= 1))) {
    shape = SortShape::none;
  }
  set.choice(input::sort_shape, shape);
  set.list(input::sort_entries, [&] {
    std::vector<json::Value> rows;
    for (auto& entry : sort_entries(facts.sort_options, facts.sort_mode)) {
      rows.push_back(entry.into_value());
    }
    return rows;
  }());
  set.text(input::sort_label, sort_label(facts.sort_mode));
  // The built-in lists show no Requests card even while senders wait.
  const bool quiet_list = more_for(facts.query).has_value();
  set(input::waiting_shown,
      waiting && !in_screener && !quiet_list && !(phone && facts.selecting) && !facts.filter_open);
  set.list(input::screener_faces, [&] {
    std::vector<json::Value> rows;
    rows.reserve(facts.faces.size());
    for (const auto& face : facts.faces) rows.push_back(face.into_value());
    return rows;
  }());
  set.text(input::screener_card_text, phone ? "waiting" : "waiting in Requests");
  // The card counts people: one sender with many conversations is one new sender.
  const auto senders = facts.requests_senders.value_or(facts.requests);
  // With 5 requests from 1 sender this reads "1 new sender"; when the sender count is unknown, the
  // 5 requests stand in and it reads "5 new senders".
  set.text(input::screener_card_title,
           std::format("{} new {}", senders, senders == 1 ? "sender" : "senders"));
  set.text(input::position, facts.position);
  set(input::palette_open, facts.palette_open);
  set(input::me_open, facts.me_open && phone);
  set(input::me_desk_open, facts.me_open && !phone);
  set(input::batch_move_open, facts.batch_move_open && facts.marked > 0);
  set(input::offline_shown, offline);
  // The bar says it in its status words when it is wide enough for them; else the list does.
  const bool words_in_bar = !narrow && facts.width != "w1100";
  set(input::offline_strip, offline && !phone && !words_in_bar);
  set.text(input::offline_words, offline ? main_view::offline_words(facts.status) : std::string());
  // Offline wins over the caught-up icon when both apply.
  CheckIcon icon = CheckIcon::inbox;
  if (offline) {
    icon = CheckIcon::offline;
  } else if (facts.deletable) {
    icon = CheckIcon::caught_up;
  }
  set.choice(input::check_icon, icon);
  set(input::check_busy, working);
  set(input::head_busy,
      !phone && !offline && (working || some_importing || facts.status.unpublished));
  set(input::head_activity_shown, words_in_bar);
  // Offline, what waits to be sent belongs to the words: they are said here alone.
  set.text(input::head_activity, offline ? tip : before_separator(tip));
  set.text(input::head_activity_tip, tip);
  set(input::search_words_shown, !narrow);
  set(input::pulling, facts.pulling);
  // The activity text may end in a click or a tap hint, so both are tried. The short form drops
  // the hint, while check_title below keeps the full text.
  set.text(input::check_short,
           without_suffix(without_suffix(activity, " \u00b7 Click to check again"),
                          " \u00b7 Tap to check again"));
  set.text(input::check_title, activity);
  set(input::can_check_mail, facts.can_check);
  set(input::filter_open, facts.filter_open);
  set.choice(input::layout, facts.layout_split ? Layout::split : Layout::one);
  set(input::rail_toggle_shown, reading_alone && (phone || !narrow));
  set(input::rail_open, facts.rail_open);
  set(input::reader_back_shown, reading_alone && !phone);
  // Without search words the button shrinks to an icon, and its label and tip name the list
  // instead.
  set.text(input::reader_back_presentation, words.empty() ? "icon" : "label");
  set.text(input::reader_back_label, back_label(facts, words));
  set.text(input::reader_back_tip, words.empty() ? std::format("Back to {} (Esc)", facts.title)
                                                 : std::string("Back to search results (Esc)"));
  set(input::me_anonymous, !facts.me_name);
  // The name decides initials, face and presentation together: without one they are "?", the
  // person icon and icon form.
  set.text(input::me_initials, facts.me_name ? text::initials(*facts.me_name) : "?");
  set.choice(input::me_face, facts.me_name ? MeFace::initials : MeFace::person);
  set.text(input::me_presentation, facts.me_name ? "label" : "icon");
  set.text(input::me_spoken, facts.me_spoken);
  set(input::me_shown, !phone);
  set.list(input::me_commands, [&] {
    std::vector<json::Value> rows;
    auto add = [&](std::string_view key, std::string_view label) {
      rows.push_back(MeEntry{.key = std::string(key), .label = std::string(label)}.into_value());
    };
    // These keys are the ones MainView::me_desk_pick tests for, so a new entry needs a branch
    // there or picking it only closes the menu. Checking mail and signing out are offered only
    // when they can be done.
    if (facts.can_check) add("check", "Check mail");
    add("settings", "Settings");
    add("shortcuts", "Keyboard shortcuts");
    if (facts.signed_in) add("signout", "Sign out");
    return rows;
  }());
  set.text(input::window_title, phone ? "" : "Zarno");
  // The input is left out, not set to a default, when no fraction is stored or finite_number
  // rejects it.
  if (facts.split_fraction) {
    if (auto number = ravu::ui::finite_number("split-fraction", *facts.split_fraction)) {
      set(input::split_fraction, *std::move(number));
    }
  }
  set(input::list_shown, preview || !facts.open_thread);
  set(input::reader_shown, preview ? facts.marked == 0 : facts.open_thread.has_value());
  // Beside the list, the reader pane shows even with no thread open but gives way while rows are
  // marked, and its surface padding goes with it.
  set.text(input::reader_pane_padding,
           preview && !phone && facts.marked == 0 ? "none none none surface" : "none");
  return out;
}

}  // namespace zarno::main_view
