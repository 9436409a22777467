/*
 * Attaches a popover list of suggestions to a node's text field. suggestions_create ties a heap
 * record to the node's outer widget; build makes the chain from store through filter and selection
 * to list view, and connect_hooks listens to the field. In combo and search mode a text change
 * goes straight to show, which filters by the whole text; in trigger mode refresh first finds the
 * word at the caret, then show filters by that word without its trigger. Keys, row clicks and
 * outside calls end in choose, which writes the label back while node.syncing is raised, so that
 * the edit isn't taken for typing. suggestions_update reloads the rows from the node's props.
 */
#include "ravu/native/linux/kinds/suggestions.hpp"

#include <algorithm>
#include <cmath>
#include <format>
#include <optional>
#include <string>
#include <vector>

#include "ravu/native/linux/gtk/owned.hpp"
#include "ravu/native/linux/gtk/signal.hpp"
#include "ravu/native/linux/kinds/fields.hpp"
#include "ravu/native/linux/kinds/labelled.hpp"
#include "ravu/native/linux/kinds/popover.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/input.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/style/queries.hpp"

namespace ravu::native::kinds {
namespace {

using nodes::EventRecord;
using nodes::get_string;
using nodes::Node;

constexpr const char* kRecordKey = "ravu-suggestions";
constexpr const char* kItemKey = "ravu-suggestion-item";  // A bound row's list item.
// The list's height limit in pixels: the scroller's maximum, and the point where fit_height turns
// scrolling on.
constexpr int kMostHeight = 240;

// State for one node. The signal handlers capture its address, so it lives on the heap, is not
// moved, and is deleted through the data slot on the outer widget.
struct Suggestions {
  Node* node = nullptr;
  SuggestionMode mode = SuggestionMode::combo;
  GtkWidget* field = nullptr;  // The node's text widget.
  gtk::Ref<GListStore> store;
  GtkStringFilter* filter = nullptr;        // Owned by the filtered model.
  GtkSingleSelection* selection = nullptr;  // Owned by the list view.
  GtkWidget* popover = nullptr;             // A child of the node's outer widget, held.
  // A reference of our own to the popover, so that the widget outlives its unparenting in the
  // "destroy" handler.
  gtk::Ref<GtkWidget> held;
  GtkWidget* list = nullptr;
  GtkWidget* scroller = nullptr;
  // Stays null unless the node emits "clear" when build runs.
  GtkWidget* clear = nullptr;
  // Kept by bind_row and unbind_row in binding order, not list order; bound_rows sorts it.
  std::vector<GtkWidget*> bound;  // The rows the list shows now.
  // The text from the start of the word to the caret, trigger included; empty when the caret is in
  // no trigger word or text is selected.
  std::optional<std::string> word;
  // Character offsets, not bytes. The end covers the whole word, also the part after the caret, so
  // a choice replaces all of it.
  int word_start = 0, word_end = 0;
  // Trigger mode: keeps the popover closed for the current word, until refresh sees the word or
  // its bounds change.
  bool dismissed = false;
  // The last value sent with "trigger", used to drop repeats. No value means nothing was sent yet,
  // which differs from having sent an empty string.
  std::optional<std::string> reported;
  std::vector<gtk::Connection> signals;

  // Disconnects before the other members go: releasing the widgets can still fire signals such as
  // "unbind", whose handlers would use a half-destroyed record.
  ~Suggestions() { signals.clear(); }
};

// Null when the node has no outer widget or suggestions_create never ran for it; the public
// functions below rely on this to do nothing for such nodes.
Suggestions* record_of(Node& node) {
  if (!node.outer) return nullptr;
  return static_cast<Suggestions*>(g_object_get_data(G_OBJECT(node.outer.get()), kRecordKey));
}

// The model after filtering. Positions in this code count in it, not in the store, so they hold
// only until the search text or the rows change.
GListModel* shown_model(Suggestions& self) { return G_LIST_MODEL(self.selection); }
guint shown_count(Suggestions& self) { return g_list_model_get_n_items(shown_model(self)); }

std::optional<guint> selected(Suggestions& self) {
  auto at = gtk_single_selection_get_selected(self.selection);
  if (at == GTK_INVALID_LIST_POSITION) return std::nullopt;
  return at;
}

void select(Suggestions& self, guint position) {
  gtk_single_selection_set_selected(self.selection, position);
  gtk_list_view_scroll_to(GTK_LIST_VIEW(self.list), position, GTK_LIST_SCROLL_NONE, nullptr);
}

void clear_selection(Suggestions& self) {
  gtk_single_selection_set_selected(self.selection, GTK_INVALID_LIST_POSITION);
}

void close(Suggestions& self) {
  if (self.popover != nullptr) gtk_popover_popdown(GTK_POPOVER(self.popover));
}

bool is_open(Suggestions& self) {
  return self.popover != nullptr && gtk_widget_get_visible(self.popover);
}

// Skips a value equal to the last one sent, so several refreshes for one keystroke emit one event.
// The first call goes through even with an empty value.
void report(Suggestions& self, const std::string& value) {
  if (self.reported == value) return;
  self.reported = value;
  nodes::emit(EventRecord::of(*self.node), "trigger", nodes::quoted_json(value));
}

// Tells listeners that the trigger word is gone, but only if they were last told of a non-empty
// one.
void report_empty(Suggestions& self) {
  if (self.reported && !self.reported->empty()) report(self, "");
}

// The ancestor test is needed because an entry hands the focus to a text widget inside it, so the
// focused widget is often not the field itself.
bool focused(Suggestions& self) {
  auto* root = gtk_widget_get_root(self.field);
  auto* focus = root != nullptr ? gtk_root_get_focus(root) : nullptr;
  return focus != nullptr && (focus == self.field || gtk_widget_is_ancestor(focus, self.field));
}

// The field's text, caret (in characters) and whether it has a selection.
struct Caret {
  std::string text;
  int at = 0;
  bool selection = false;
};

Caret caret_of(GtkWidget* field) {
  Caret out{.text = field_text(field)};
  if (GTK_IS_TEXT_VIEW(field)) {
    auto* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(field));
    GtkTextIter insert;
    gtk_text_buffer_get_iter_at_mark(buffer, &insert, gtk_text_buffer_get_insert(buffer));
    out.at = gtk_text_iter_get_offset(&insert);
    out.selection = gtk_text_buffer_get_has_selection(buffer);
  } else {
    int start = 0, end = 0;
    out.selection = gtk_editable_get_selection_bounds(GTK_EDITABLE(field), &start, &end);
    out.at = gtk_editable_get_position(GTK_EDITABLE(field));
  }
  return out;
}

// The characters of a text, as byte offsets of each character's start (and the end).
std::vector<std::size_t> character_starts(const std::string& text) {
  std::vector<std::size_t> out;
  const char* begin = text.data();
  for (const char* at = begin; at < begin + text.size();
       at = g_utf8_find_next_char(at, begin + text.size())) {
    out.push_back(static_cast<std::size_t>(at - begin));
    if (at == nullptr) break;
  }
  out.push_back(text.size());
  return out;
}

// Takes a byte offset that must be the start of a character. The end of the text counts as no
// space, which makes fill_in_word add one there.
bool space_at(const std::string& text, std::size_t byte) {
  return byte < text.size() && g_unichar_isspace(g_utf8_get_char(text.data() + byte));
}

// An empty result means no trigger is set, and refresh then finds no word.
std::string_view trigger_of(Suggestions& self) {
  return get_string(self.node->props, "trigger").value_or("");
}

// In trigger mode the popover lines up with the nearest ancestor marked as a card that has a
// widget; without one, and in the other modes, with the field.
GtkWidget* anchor_of(Suggestions& self) {
  if (self.mode == SuggestionMode::trigger) {
    for (auto* at = self.node->parent; at != nullptr; at = at->parent) {
      if (nodes::get_bool(at->props, "card", false) && at->outer) return at->outer.get();
    }
  }
  return self.field;
}

// Filters the list by the current text, then opens, moves or closes the popover to match. It runs
// again on each change while open, so the width and the position are worked out afresh.
void show(Suggestions& self) {
  if (self.popover == nullptr) return;
  std::string search;
  if (self.mode == SuggestionMode::trigger) {
    if (!self.word || self.dismissed) {
      close(self);
      return;
    }
    // With the trigger "@", the word "@jo" searches for "jo". The minimum matters for longer
    // triggers: with "::" and the caret after the first colon the word is one byte long, and
    // substr would throw if asked to start at 2.
    search = self.word->substr(std::min(self.word->size(), trigger_of(self).size()));
  } else {
    search = field_text(self.field);
  }
  // Must come before the count below, which is of the filtered rows. An empty search matches every
  // row.
  gtk_string_filter_set_search(self.filter, search.c_str());
  // With no row selected, Return is left to the field until the user moves into the list. Trigger
  // mode instead preselects the first row, so Return completes at once.
  if (self.mode != SuggestionMode::trigger) clear_selection(self);
  if (shown_count(self) == 0) {
    close(self);
    return;
  }
  if (self.mode == SuggestionMode::trigger && !selected(self)) select(self, 0);
  auto* anchor = anchor_of(self);
  auto* outer = self.node->outer.get();
  auto* child = gtk_popover_get_child(GTK_POPOVER(self.popover));
  int content = 0, inner = 0;
  // The popover's minimum width less its child's is the space its own padding and borders take.
  // For an anchor 300 wide, a popover of 120 and a child of 100, the child is asked for 300 - 20 =
  // 280, which makes the whole popover as wide as the anchor. A width requested by an earlier call
  // is in both figures and cancels out.
  gtk_widget_measure(self.popover, GTK_ORIENTATION_HORIZONTAL, -1, &content, nullptr, nullptr,
                     nullptr);
  gtk_widget_measure(child, GTK_ORIENTATION_HORIZONTAL, -1, &inner, nullptr, nullptr, nullptr);
  int width = gtk_widget_get_width(anchor) - (content - inner);
  gtk_widget_set_size_request(child, std::max(width, 0), -1);
  graphene_rect_t bounds;
  // The rectangle has to be in the coordinates of the popover's parent, which is the outer widget.
  // If the bounds can't be computed, the previous rectangle stays.
  if (gtk_widget_compute_bounds(anchor, outer, &bounds)) {
    GdkRectangle box{static_cast<int>(std::floor(bounds.origin.x)),
                     static_cast<int>(std::floor(bounds.origin.y)),
                     static_cast<int>(std::ceil(bounds.size.width)),
                     static_cast<int>(std::ceil(bounds.size.height))};
    gtk_popover_set_pointing_to(GTK_POPOVER(self.popover), &box);
  }
  if (!is_open(self)) gtk_popover_popup(GTK_POPOVER(self.popover));
}

// Finds the word around the caret and brings the popover and the reported value in line with it.
// In "hi @jo x" with the caret at 6, start walks back to 3 and stops at the space, end stays at 6,
// and the word is "@jo". Does nothing outside trigger mode, or while syncing, when the text is
// being changed by code.
void refresh(Suggestions& self, bool user) {
  if (self.mode != SuggestionMode::trigger || self.node->syncing) return;
  auto caret = caret_of(self.field);
  auto starts = character_starts(caret.text);
  int count = static_cast<int>(starts.size()) - 1;
  int at = std::clamp(caret.at, 0, count);
  int start = at, end = at;
  while (start > 0 && !space_at(caret.text, starts[start - 1])) --start;
  while (end < count && !space_at(caret.text, starts[end])) ++end;
  std::optional<std::string> word;
  auto trigger = trigger_of(self);
  // The trigger has to open the word, so an "@" in the middle of a word doesn't count. The caret
  // must be past the word's start, and a selection rules a word out.
  if (start < at && !caret.selection && !trigger.empty() &&
      std::string_view(caret.text).substr(starts[start]).starts_with(trigger))
    word = caret.text.substr(starts[start], starts[at] - starts[start]);
  // A new word or new bounds lift an earlier dismissal if the user caused them, and impose one if
  // code did. The old selection is dropped, so that show starts again at the first row.
  if (word != self.word || start != self.word_start || end != self.word_end) {
    self.dismissed = !user;
    clear_selection(self);
  }
  self.word = word;
  self.word_start = start;
  self.word_end = end;
  // Text can change while the focus is elsewhere; the popover then stays closed and a word
  // reported earlier is withdrawn.
  if (focused(self)) {
    report(self, self.word && !self.dismissed ? *self.word : std::string());
    show(self);
  } else {
    close(self);
    report_empty(self);
  }
}

// The model returns a reference that the caller owns, so it is adopted and released here. A
// position past the end gives an empty string.
std::string label_at(Suggestions& self, guint position) {
  auto item = gtk::Ref<GtkStringObject>::adopt(
      GTK_STRING_OBJECT(g_list_model_get_item(shown_model(self), position)));
  return item ? gtk_string_object_get_string(item.get()) : "";
}

void set_cursor(GtkWidget* field, int offset) {
  if (GTK_IS_TEXT_VIEW(field)) {
    auto* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(field));
    GtkTextIter at;
    gtk_text_buffer_get_iter_at_offset(buffer, &at, offset);
    gtk_text_buffer_place_cursor(buffer, &at);
  } else {
    gtk_editable_set_position(GTK_EDITABLE(field), offset);
  }
}

// Replaces the whole word with the trigger, the label and a space. The word's offsets must match
// the current text, so choose calls refresh first. When whitespace already follows the word no
// other is added and the caret steps over it.
void fill_in_word(Suggestions& self, const std::string& label) {
  auto text = field_text(self.field);
  auto starts = character_starts(text);
  auto trigger = std::string(trigger_of(self));
  bool spaced = space_at(text, starts[std::min<std::size_t>(self.word_end, starts.size() - 1)]);
  auto inserted = trigger + label + (spaced ? "" : " ");
  // Counted in characters, as both kinds of field expect. With the word at 3, the trigger "@" and
  // the label "john" the caret goes to 3 + 1 + 4 + 1 = 9, just past the space.
  auto cursor =
      self.word_start + g_utf8_strlen(trigger.c_str(), -1) + g_utf8_strlen(label.c_str(), -1) + 1;
  auto& node = *self.node;
  // Keeps refresh from reacting to the steps of the edit, where the text is half replaced and the
  // stored offsets no longer fit.
  node.syncing = true;
  if (GTK_IS_TEXT_VIEW(self.field)) {
    auto* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(self.field));
    GtkTextIter from, to;
    gtk_text_buffer_get_iter_at_offset(buffer, &from, self.word_start);
    gtk_text_buffer_get_iter_at_offset(buffer, &to, self.word_end);
    // Groups the delete and the insert, so that one undo takes back the completion.
    gtk_text_buffer_begin_user_action(buffer);
    gtk_text_buffer_delete(buffer, &from, &to);
    // The delete leaves both iterators valid at the place where the text was, so the insert can
    // use the first one.
    gtk_text_buffer_insert(buffer, &from, inserted.c_str(), -1);
    gtk_text_buffer_end_user_action(buffer);
  } else {
    auto whole = text.substr(0, starts[self.word_start]) + inserted +
                 text.substr(starts[std::min<std::size_t>(self.word_end, starts.size() - 1)]);
    gtk_editable_set_text(GTK_EDITABLE(self.field), whole.c_str());
  }
  set_cursor(self.field, static_cast<int>(cursor));
  node.syncing = false;
}

// Every way of picking a row ends here. The position must be valid in the filtered list.
void choose(Suggestions& self, guint position) {
  // Read before anything else, since the refresh below can filter the list anew and put another
  // row at this position.
  auto label = label_at(self, position);
  auto& node = *self.node;
  if (self.mode == SuggestionMode::trigger) {
    // Brings the word and its offsets up to date before they are used for the edit. If no live
    // word is left, the text stays as it is and the popover just closes.
    refresh(self, true);
    if (self.word && !self.dismissed) {
      fill_in_word(self, label);
      report_change(node);
      // Takes in the edited text as a change made by code, so a word found at the new caret starts
      // out dismissed.
      refresh(self, false);
    }
    self.dismissed = true;
    close(self);
    report_empty(self);
    return;
  }
  close(self);
  // Without this the "changed" handler would open the popover again for the label just written.
  node.syncing = true;
  gtk_editable_set_text(GTK_EDITABLE(self.field), label.c_str());
  gtk_editable_set_position(GTK_EDITABLE(self.field), -1);
  node.syncing = false;
  report_change(node);
  if (self.mode == SuggestionMode::search && nodes::emits(node, "submit"))
    nodes::emit(EventRecord::of(node), "submit");
}

// Escape, or the focus leaving: the trigger word stays closed until it changes.
void dismiss(Suggestions& self) {
  if (self.mode == SuggestionMode::trigger) {
    self.dismissed = true;
    close(self);
    report_empty(self);
  } else {
    close(self);
  }
}

// Returns true when the key was used up; false leaves it to the field. With the popover closed or
// the list empty no key is taken, which also keeps count - 1 below from wrapping.
bool keys(Suggestions& self, guint key, GdkModifierType modifiers) {
  if (shown_count(self) == 0 || !is_open(self)) return false;
  auto count = shown_count(self);
  auto at = selected(self);
  bool shift = (modifiers & GDK_SHIFT_MASK) != 0;
  switch (key) {
    case GDK_KEY_Up:
    case GDK_KEY_Down: {
      // With no row selected, both arrows go to the first one. Otherwise they stop at the ends,
      // and the signed 64-bit step lets Up from row 0 reach -1 and be clamped back to 0.
      guint target = 0;
      if (at) {
        auto next = static_cast<std::int64_t>(*at) + (key == GDK_KEY_Up ? -1 : 1);
        target = static_cast<guint>(std::clamp<std::int64_t>(next, 0, count - 1));
      }
      select(self, target);
      return true;
    }
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:
      if (self.mode != SuggestionMode::trigger || !at) return false;
      // Tab wraps round, unlike the arrows. Going back adds count - 1 instead of subtracting, to
      // stay unsigned: from row 0 of 3 it gives (0 + 2) % 3 = 2.
      select(self, (*at + (shift || key == GDK_KEY_ISO_Left_Tab ? count - 1 : 1)) % count);
      return true;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
      if (!at) return false;
      choose(self, *at);
      return true;
    case GDK_KEY_Escape: dismiss(self); return true;
    default: return false;
  }
}

struct Row {
  std::string key, label;
};

// Reads the "suggestions" prop in order. Items that aren't objects or lack a string key or label
// are skipped, and a prop that is no array gives no rows.
std::vector<Row> rows_of(const Node& node) {
  std::vector<Row> rows;
  const auto* items = nodes::member(node.props, "suggestions");
  if (items == nullptr || !items->is_array()) return rows;
  for (const auto& item : items->as_array()) {
    if (!item.is_object()) continue;
    auto key = get_string(item.as_object(), "key");
    auto label = get_string(item.as_object(), "label");
    if (key && label) rows.push_back({std::string(*key), std::string(*label)});
  }
  return rows;
}

// Compares keys, labels and order, so that an update with the same rows leaves the store alone and
// the selection and bound widgets survive it.
bool same_rows(GListModel* store, const std::vector<Row>& rows) {
  if (g_list_model_get_n_items(store) != rows.size()) return false;
  for (guint i = 0; i < rows.size(); ++i) {
    auto item =
        gtk::Ref<GtkStringObject>::adopt(GTK_STRING_OBJECT(g_list_model_get_item(store, i)));
    auto* key = static_cast<const char*>(g_object_get_data(G_OBJECT(item.get()), "key"));
    if (rows[i].label != gtk_string_object_get_string(item.get()) || key == nullptr ||
        rows[i].key != key)
      return false;
  }
  return true;
}

// Returns a reference the caller must release. The key and the strings derived from it are stored
// as copies on the item and freed with it, so bind_row and suggestions_entry can use them without
// the Row.
GtkStringObject* suggestion_new(const Row& row) {
  auto* item = gtk_string_object_new(row.label.c_str());
  auto entry = nodes::escaped_key(row.key);
  g_object_set_data_full(G_OBJECT(item), "key", g_strdup(row.key.c_str()), g_free);
  g_object_set_data_full(G_OBJECT(item), "entry", g_strdup(entry.c_str()), g_free);
  g_object_set_data_full(G_OBJECT(item), "remove",
                         g_strdup(std::format("{}/remove", entry).c_str()), g_free);
  g_object_set_data_full(G_OBJECT(item), "remove-name",
                         g_strdup(std::format("Remove {}", row.label).c_str()), g_free);
  return item;
}

// A row is either the bare label or, in search mode, a box whose first child is the icon and
// second the label.
GtkWidget* row_label(GtkWidget* row) {
  return GTK_IS_LABEL(row) ? row : gtk_widget_get_next_sibling(gtk_widget_get_first_child(row));
}

// Builds an empty row widget. The list reuses it for different suggestions, so anything that
// depends on the item is set in bind_row.
void setup_row(Suggestions& self, GtkListItem* item) {
  auto* label = gtk_label_new(nullptr);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
  if (self.mode != SuggestionMode::search) {
    gtk_list_item_set_child(item, label);
    return;
  }
  auto gap = static_cast<int>(std::lround(style::metric("control.gap", 6)));
  auto* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, gap);
  auto* icon = gtk_image_new_from_icon_name("document-open-recent-symbolic");
  gtk_widget_add_css_class(icon, "dim-label");
  gtk_widget_set_hexpand(label, true);
  gtk_box_append(GTK_BOX(row), icon);
  gtk_box_append(GTK_BOX(row), label);
  if (nodes::emits(*self.node, "remove")) {
    auto* remove = gtk_button_new_from_icon_name("window-close-symbolic");
    gtk_widget_add_css_class(remove, "flat");
    gtk_widget_add_css_class(remove, "circular");
    gtk_widget_add_css_class(remove, "ravu-suggestion-remove");
    // Taking the focus from the field would fire "leave" and close the popover.
    gtk_widget_set_focusable(remove, false);
    gtk_widget_set_focus_on_click(remove, false);
    gtk_box_append(GTK_BOX(row), remove);
    // The handler gets its own copy of the event record, freed together with the connection. The
    // key is read from the button at the click, because the row may since have been bound to
    // another suggestion.
    auto record = EventRecord::of(*self.node);
    g_signal_connect_data(
        remove, "clicked", G_CALLBACK(+[](GtkButton* button, gpointer data) {
          auto* key =
              static_cast<const char*>(g_object_get_data(G_OBJECT(button), "ravu-suggestion-key"));
          if (key != nullptr)
            nodes::emit(*static_cast<EventRecord*>(data), "remove", nodes::quoted_json(key));
        }),
        new EventRecord(record),
        [](gpointer data, GClosure*) { delete static_cast<EventRecord*>(data); }, GConnectFlags(0));
  }
  gtk_list_item_set_child(item, row);
}

// Fills a row for its current item. Binding again replaces the button's key, and the old copy is
// freed.
void bind_row(Suggestions& self, GtkListItem* item) {
  auto* suggestion = GTK_STRING_OBJECT(gtk_list_item_get_item(item));
  auto* row = gtk_list_item_get_child(item);
  gtk_label_set_text(GTK_LABEL(row_label(row)), gtk_string_object_get_string(suggestion));
  if (!GTK_IS_LABEL(row)) {
    // A search row built without a remove button ends in its label, hence the type check.
    if (auto* remove = gtk_widget_get_last_child(row); GTK_IS_BUTTON(remove)) {
      auto* key = static_cast<const char*>(g_object_get_data(G_OBJECT(suggestion), "key"));
      g_object_set_data_full(G_OBJECT(remove), "ravu-suggestion-key", g_strdup(key), g_free);
      auto* name = static_cast<const char*>(g_object_get_data(G_OBJECT(suggestion), "remove-name"));
      gtk_accessible_update_property(GTK_ACCESSIBLE(remove), GTK_ACCESSIBLE_PROPERTY_LABEL, name,
                                     -1);
    }
  }
  g_object_set_data(G_OBJECT(row), kItemKey, item);
  self.bound.push_back(row);
}

void unbind_row(Suggestions& self, GtkListItem* item) {
  std::erase(self.bound, gtk_list_item_get_child(item));
}

// A list of up to 240 pixels never scrolls and shows at its full height; a taller one may scroll
// and is held to the scroller's maximum.
void fit_height(Suggestions& self) {
  int natural = 0;
  gtk_widget_measure(self.list, GTK_ORIENTATION_VERTICAL, -1, nullptr, &natural, nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(self.scroller), GTK_POLICY_NEVER,
                                 natural <= kMostHeight ? GTK_POLICY_NEVER : GTK_POLICY_AUTOMATIC);
}

// Creates the widgets and models, and leaves the popover closed. The constructors used here take
// over the references passed to them, so the raw pointers in the record stay valid as long as the
// list view holds its model.
void build(Suggestions& self) {
  self.store = gtk::Ref<GListStore>::adopt(g_list_store_new(GTK_TYPE_STRING_OBJECT));
  auto* expression = gtk_property_expression_new(GTK_TYPE_STRING_OBJECT, nullptr, "string");
  self.filter = gtk_string_filter_new(expression);
  gtk_string_filter_set_match_mode(self.filter, GTK_STRING_FILTER_MATCH_MODE_SUBSTRING);
  gtk_string_filter_set_ignore_case(self.filter, true);
  // The filtered model takes over one reference, so the store gets an extra one and the record
  // keeps its own.
  auto* filtered = gtk_filter_list_model_new(G_LIST_MODEL(g_object_ref(self.store.get())),
                                             GTK_FILTER(self.filter));
  self.selection = gtk_single_selection_new(G_LIST_MODEL(filtered));
  // Without these settings the selection would always pick a row by itself, and "no row selected"
  // could not be expressed.
  gtk_single_selection_set_autoselect(self.selection, false);
  gtk_single_selection_set_can_unselect(self.selection, true);
  gtk_single_selection_set_selected(self.selection, GTK_INVALID_LIST_POSITION);

  auto* factory = gtk_signal_list_item_factory_new();
  self.signals.push_back(gtk::Connection::connect(
      factory, "setup",
      [&self](GtkSignalListItemFactory*, GObject* item) { setup_row(self, GTK_LIST_ITEM(item)); }));
  self.signals.push_back(gtk::Connection::connect(
      factory, "bind",
      [&self](GtkSignalListItemFactory*, GObject* item) { bind_row(self, GTK_LIST_ITEM(item)); }));
  self.signals.push_back(gtk::Connection::connect(
      factory, "unbind", [&self](GtkSignalListItemFactory*, GObject* item) {
        unbind_row(self, GTK_LIST_ITEM(item));
      }));
  self.list = gtk_list_view_new(GTK_SELECTION_MODEL(self.selection), factory);
  gtk_list_view_set_single_click_activate(GTK_LIST_VIEW(self.list), true);
  gtk_widget_add_css_class(self.list, "ravu-suggestions");
  self.signals.push_back(gtk::Connection::connect(
      self.list, "activate", [&self](GtkListView*, guint position) { choose(self, position); }));
  self.signals.push_back(gtk::Connection::connect(
      self.selection, "items-changed",
      [&self](GtkSingleSelection*, guint, guint, guint) { fit_height(self); }));

  self.scroller = gtk_scrolled_window_new();
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(self.scroller), GTK_POLICY_NEVER,
                                 GTK_POLICY_NEVER);
  gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(self.scroller), true);
  gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(self.scroller), kMostHeight);
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(self.scroller), self.list);
  auto* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_append(GTK_BOX(box), self.scroller);
  if (nodes::emits(*self.node, "clear")) {
    self.clear = gtk_button_new();
    gtk_widget_add_css_class(self.clear, "flat");
    gtk_widget_add_css_class(self.clear, "ravu-suggestions-clear");
    gtk_widget_set_focusable(self.clear, false);
    gtk_widget_set_focus_on_click(self.clear, false);
    gtk_box_append(GTK_BOX(box), self.clear);
    auto record = EventRecord::of(*self.node);
    self.signals.push_back(
        gtk::Connection::connect(self.clear, "clicked", [&self, record](GtkButton*) {
          close(self);
          nodes::emit(record, "clear");
        }));
  }
  self.popover = gtk_popover_new();
  self.held = gtk::Ref<GtkWidget>::share(self.popover);
  gtk_widget_add_css_class(self.popover, "ravu-menu");
  if (self.mode == SuggestionMode::trigger)
    gtk_widget_add_css_class(self.popover, "ravu-completion");
  gtk_widget_set_can_focus(self.popover, false);
  // An autohiding popover grabs the input, which would stop the user typing in the field while the
  // list is open.
  gtk_popover_set_autohide(GTK_POPOVER(self.popover), false);
  gtk_popover_set_has_arrow(GTK_POPOVER(self.popover), false);
  mark_uncomposited(self.popover);
  gtk_popover_set_position(GTK_POPOVER(self.popover),
                           self.mode == SuggestionMode::trigger ? GTK_POS_TOP : GTK_POS_BOTTOM);
  gtk_popover_set_child(GTK_POPOVER(self.popover), box);
  gtk_widget_set_parent(self.popover, self.node->outer.get());
  // The popover goes before its parent does.
  self.signals.push_back(
      gtk::Connection::connect(self.node->outer.get(), "destroy", [&self](GtkWidget*) {
        if (self.popover == nullptr) return;
        if (gtk_widget_get_parent(self.popover) != nullptr) gtk_widget_unparent(self.popover);
        // From here on close, is_open and show see null and do nothing, though the record may live
        // a little longer.
        self.popover = nullptr;
      }));
}

// Connects the field to refresh or show. No key handler is installed in trigger mode; keys reach
// the list there through suggestions_keys.
void connect_hooks(Suggestions& self, GtkWidget* key_widget) {
  auto* field = self.field;
  if (self.mode == SuggestionMode::trigger) {
    if (GTK_IS_TEXT_VIEW(field)) {
      auto* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(field));
      self.signals.push_back(
          gtk::Connection::connect(buffer, "notify::cursor-position",
                                   [&self](GtkTextBuffer*, GParamSpec*) { refresh(self, true); }));
      self.signals.push_back(
          gtk::Connection::connect(buffer, "notify::has-selection",
                                   [&self](GtkTextBuffer*, GParamSpec*) { refresh(self, true); }));
    } else {
      // Both are watched because moving one end of the selection can leave the other as it was.
      for (const char* name : {"notify::cursor-position", "notify::selection-bound"}) {
        self.signals.push_back(gtk::Connection::connect(
            field, name, [&self](GtkWidget*, GParamSpec*) { refresh(self, true); }));
      }
    }
  } else {
    self.signals.push_back(gtk::Connection::connect(field, "changed", [&self](GtkEditable*) {
      // Text set by code must not open the list.
      if (self.node->syncing) return;
      show(self);
    }));
    self.signals.push_back(nodes::hear_keys_first(
        key_widget,
        [&self](guint key, GdkModifierType modifiers) { return keys(self, key, modifiers); }));
  }
  auto* focus = gtk_event_controller_focus_new();
  // The widget takes ownership of the controller, so it isn't released here.
  gtk_widget_add_controller(key_widget, focus);
  self.signals.push_back(
      gtk::Connection::connect(focus, "leave", [&self](GtkEventControllerFocus*) {
        if (self.mode == SuggestionMode::trigger) {
          dismiss(self);
        } else {
          close(self);
        }
      }));
  self.signals.push_back(
      gtk::Connection::connect(focus, "enter", [&self](GtkEventControllerFocus*) {
        if (self.mode == SuggestionMode::trigger) {
          refresh(self, true);
        } else if (self.mode == SuggestionMode::search && field_text(self.field).empty()) {
          show(self);
        }
      }));
  if (self.mode == SuggestionMode::search) {
    // A click in a field that already has the focus brings no "enter", so this opens the list
    // again, for instance after Escape.
    auto* click = gtk_gesture_click_new();
    gtk_widget_add_controller(key_widget, GTK_EVENT_CONTROLLER(click));
    self.signals.push_back(
        gtk::Connection::connect(click, "pressed", [&self](GtkGestureClick*, int, double, double) {
          if (field_text(self.field).empty()) show(self);
        }));
  }
}

// A row the list shows now, with its position in the shown list.
struct BoundRow {
  GtkWidget* row;
  guint position;
  GObject* suggestion;
};

// Collects the bound rows with their current positions, sorted by position. Rows whose list item
// has no suggestion are left out.
std::vector<BoundRow> bound_rows(Suggestions& self) {
  std::vector<BoundRow> out;
  for (auto* row : self.bound) {
    auto* item = static_cast<GtkListItem*>(g_object_get_data(G_OBJECT(row), kItemKey));
    if (item == nullptr || gtk_list_item_get_item(item) == nullptr) continue;
    out.push_back({row, gtk_list_item_get_position(item), G_OBJECT(gtk_list_item_get_item(item))});
  }
  std::ranges::sort(out, {}, &BoundRow::position);
  return out;
}

const char* data_of(GObject* object, const char* key) {
  return static_cast<const char*>(g_object_get_data(object, key));
}

}  // namespace

// Maps a flat index to a widget inside the open popover and fills in its name, label and role.
// Null means the index is past the end or the popover is closed, and the strings are then
// untouched.
GtkWidget* suggestions_entry(Node& node, int index, std::string& name, std::string& label,
                             std::string& role) {
  auto* self = record_of(node);
  if (self == nullptr || index < 0 || !is_open(*self)) return nullptr;
  // With remove buttons each row takes two indexes. For three rows, 0 is the first row, 1 its
  // remove button, 5 the last remove button and 6 the clear button.
  auto per_row = self->mode == SuggestionMode::search && nodes::emits(node, "remove") ? 2 : 1;
  auto rows = bound_rows(*self);
  // Counts the rows bound without a gap from position 0, so that an index divided by per_row is
  // also the list position. Rows at 0, 1, 2 and 5 give 3, and the last is left out.
  std::size_t contiguous = 0;
  while (contiguous < rows.size() && rows[contiguous].position == contiguous) ++contiguous;
  auto at = static_cast<std::size_t>(index);
  if (at < contiguous * per_row) {
    const auto& row = rows[at / per_row];
    if (at % per_row == 0) {
      name = data_of(row.suggestion, "entry");
      label = gtk_string_object_get_string(GTK_STRING_OBJECT(row.suggestion));
      role = "option";
      return row.row;
    }
    name = data_of(row.suggestion, "remove");
    label = data_of(row.suggestion, "remove-name");
    role = "button";
    return gtk_widget_get_last_child(row.row);
  }
  if (at == contiguous * per_row && self->clear != nullptr && gtk_widget_get_visible(self->clear)) {
    name = "%clear";
    const char* text = gtk_button_get_label(GTK_BUTTON(self->clear));
    label = text != nullptr ? text : "";
    role = "button";
    return self->clear;
  }
  return nullptr;
}

// Handles an action on an entry of the popover, or a key sent to the node. Where handled isn't set
// here or by activate_act, the action was not taken.
std::optional<std::string> suggestions_act(Act& act, std::string_view action,
                                           const json::Object& args, bool& handled) {
  auto* self = record_of(*act.node);
  if (self == nullptr) return std::nullopt;
  if (act.entry) {
    auto* target = act.target.get();
    if (GTK_IS_BUTTON(target)) return nodes::activate_act(act, action, args, handled);
    if (action != "choose") return std::nullopt;
    handled = true;
    if (is_open(*self)) {
      // The position is looked up now, since the row widget may have moved since the entry was
      // handed out. If the popover has closed or the row is no longer bound, nothing is chosen,
      // but the action is still answered.
      for (const auto& row : bound_rows(*self)) {
        if (row.row == target) {
          choose(*self, row.position);
          break;
        }
      }
    }
    answer(act);
    return std::nullopt;
  }
  if (action != "key") return std::nullopt;
  auto key = nodes::agent_key(get_string(args, "key").value_or(""));
  // Keys with modifiers are declined, and so are those the list has no use for at this moment.
  if (!key || key->modifiers != 0 || !keys(*self, key->key, GdkModifierType(0)))
    return std::nullopt;
  handled = true;
  nodes::act_after(act, nullptr, nullptr);
  return std::nullopt;
}

// The node needs its outer widget already, as the record is stored there and the popover is
// parented to it. The record is freed with that widget.
void suggestions_create(Node& node, SuggestionMode mode, GtkWidget* field, GtkWidget* keys) {
  auto* self = new Suggestions{.node = &node, .mode = mode, .field = field};
  g_object_set_data_full(G_OBJECT(node.outer.get()), kRecordKey, self,
                         [](gpointer data) { delete static_cast<Suggestions*>(data); });
  build(*self);
  connect_hooks(*self, keys);
}

// Call after the node's props change. Rows are replaced as a whole, and only when they differ.
void suggestions_update(Node& node) {
  auto* self = record_of(node);
  if (self == nullptr) return;
  auto rows = rows_of(node);
  if (!same_rows(G_LIST_MODEL(self->store.get()), rows)) {
    std::vector<GtkStringObject*> items;
    items.reserve(rows.size());
    for (const auto& row : rows) items.push_back(suggestion_new(row));
    g_list_store_splice(
        self->store.get(), 0, g_list_model_get_n_items(G_LIST_MODEL(self->store.get())),
        reinterpret_cast<gpointer*>(items.data()), static_cast<guint>(items.size()));
    // The store holds its own references after the splice, so the ones from suggestion_new are
    // dropped.
    for (auto* item : items) g_object_unref(item);
  }
  if (shown_count(*self) == 0) close(*self);
  if (self->clear != nullptr) {
    auto label = get_string(node.props, "clear-label").value_or("");
    gtk_button_set_label(GTK_BUTTON(self->clear), std::string(label).c_str());
    // A missing or empty label hides the button, which also removes it from suggestions_entry.
    gtk_widget_set_visible(self->clear, !label.empty());
  }
  if (self->popover != nullptr) {
    gtk_widget_add_css_class(self->popover, "ravu-surface");
    style::apply_design_classes(self->popover);
  }
  // Applies new rows or a new trigger at once in trigger mode; a word dismissed before stays
  // dismissed if it is unchanged. The other modes are not affected.
  refresh(*self, true);
}

void suggestions_refresh(Node& node, bool user) {
  if (auto* self = record_of(node)) refresh(*self, user);
}

bool suggestions_keys(Node& node, guint key, GdkModifierType modifiers) {
  auto* self = record_of(node);
  return self != nullptr && keys(*self, key, modifiers);
}

bool suggestions_open(Node& node) {
  auto* self = record_of(node);
  return self != nullptr && is_open(*self);
}

// Lists the labels that pass the filter, whether or not the popover is open. The selected row is
// -1 when there is none.
std::vector<std::string> suggestions_shown(Node& node, int& selected_row) {
  std::vector<std::string> out;
  selected_row = -1;
  auto* self = record_of(node);
  if (self == nullptr) return out;
  for (guint i = 0; i < shown_count(*self); ++i) out.push_back(label_at(*self, i));
  if (auto at = selected(*self)) selected_row = static_cast<int>(*at);
  return out;
}

// Works with the popover closed too. The range check matters: past the end label_at gives an empty
// string, which choose would write into the field.
bool suggestions_choose(Node& node, guint position) {
  auto* self = record_of(node);
  if (self == nullptr || position >= shown_count(*self)) return false;
  choose(*self, position);
  return true;
}

}  // namespace ravu::native::kinds
