#include <algorithm>
#include <climits>
#include <cmath>
#include <format>
#include <string>

#include "ravu/native/linux/gtk/owned.hpp"
#include "ravu/native/linux/gtk/source.hpp"
#include "ravu/native/linux/gtk/widget_type.hpp"
#include "ravu/native/linux/kinds/families.hpp"
#include "ravu/native/linux/kinds/fields.hpp"
#include "ravu/native/linux/kinds/labelled.hpp"
#include "ravu/native/linux/kinds/mentions.hpp"
#include "ravu/native/linux/kinds/paste_files.hpp"
#include "ravu/native/linux/kinds/suggestions.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/input.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/layout.hpp"
#include "ravu/native/linux/style/queries.hpp"

// The text field: a one-line entry, a password entry, or a multi-line input that grows with its
// text between a least and a most number of lines.
namespace ravu::native::kinds {
namespace {

using nodes::EventRecord;
using nodes::get_bool;
using nodes::get_string;
using nodes::Node;

constexpr int kInputMargin = 6;
constexpr int kLeastContentHeight = 72;

// A multi-line text field's input knows its node while the node is mounted.
constexpr const char* kNodeKey = "ravu-text-field";

struct TextFieldState : nodes::KindState {
  bool multiline = false;
  GtkWidget* framed = nullptr;  // The entry, or the entry frame around a multi-line input.
  GtkLabel* caption = nullptr;
  GtkLabel* placeholder = nullptr;        // Multi-line only.
  GtkScrolledWindow* scroller = nullptr;  // Multi-line only.
  bool preedit = false;
  // A "select-on-focus" field that has the focus with its whole text chosen, nothing typed since:
  // text the runtime sets meanwhile is chosen again, so that the first key still replaces it.
  bool choosing = false;
  bool typed = false;        // A key has changed the text: the focus returning chooses nothing.
  gtk::Source select_later;  // Brings the field into view once it is laid out.
  std::vector<gtk::Connection> signals;

  ~TextFieldState() override {
    signals.clear();
    if (scroller != nullptr) {
      g_object_set_data(G_OBJECT(gtk_scrolled_window_get_child(scroller)), kNodeKey, nullptr);
    }
  }
};

std::string_view type_role(const Node& node) {
  return get_bool(node.props, "monospace", false) ? "mono-small" : "body";
}

// The frame drawn around a multi-line input as the theme draws an entry.
struct EntryFrame {};
void entry_frame_class_init(GtkWidgetClass* widget_class) {
  gtk_widget_class_set_css_name(widget_class, "entry");
}
GType entry_frame_type() {
  return gtk::widget_type<EntryFrame>("RavuEntryFrame", GTK_TYPE_BOX, &entry_frame_class_init);
}

struct TextInput {};
void (*plain_text_view_allocate)(GtkWidget*, int, int, int) = nullptr;
void (*plain_text_view_snapshot)(GtkWidget*, GtkSnapshot*) = nullptr;
void (*plain_text_view_snapshot_layer)(GtkTextView*, GtkTextViewLayer, GtkSnapshot*) = nullptr;

GtkTextTag* mention_tag(GtkWidget* input) {
  auto* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(input));
  return gtk_text_tag_table_lookup(gtk_text_buffer_get_tag_table(buffer), "ravu-mention");
}

// One paragraph's height at the usable width, wrapped as the view wraps it.
int paragraph_height(PangoLayout* layout, std::string_view paragraph, int width) {
  pango_layout_set_text(layout, paragraph.data(), static_cast<int>(paragraph.size()));
  pango_layout_set_indent(layout, 0);
  pango_layout_set_width(layout, width * PANGO_SCALE);
  int height = 0;
  pango_layout_get_pixel_size(layout, nullptr, &height);
  return height;
}

std::int64_t clamp_int(std::int64_t value) { return std::min<std::int64_t>(value, INT_MAX); }

// Sizes the scrolled window between "min-lines" and "max-lines"; true when the text fits
// without scrolling.
bool fit_lines(Node& node, TextFieldState& state) {
  auto min_lines = number_prop(node.props, "min-lines");
  auto max_lines = number_prop(node.props, "max-lines");
  if (!min_lines || !max_lines) return false;
  auto* input = gtk_scrolled_window_get_child(state.scroller);
  auto* view = GTK_TEXT_VIEW(input);
  int usable = gtk_widget_get_width(input) - gtk_text_view_get_left_margin(view) -
               gtk_text_view_get_right_margin(view) - 1;
  auto role = type_role(node);
  gtk::Ref<PangoLayout> layout =
      gtk::Ref<PangoLayout>::adopt(gtk_widget_create_pango_layout(input, "M"));
  auto factor = style::line_height(role);
  if (factor > 0) {
    auto* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_line_height_new(factor));
    pango_layout_set_attributes(layout.get(), attributes);
    pango_attr_list_unref(attributes);
  }
  int line = 0;
  pango_layout_get_pixel_size(layout.get(), nullptr, &line);
  std::int64_t content = 0;
  if (usable > 0) {
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    auto text = field_text(input);
    std::string_view rest = text;
    while (true) {
      auto end = rest.find('\n');
      content += paragraph_height(layout.get(), rest.substr(0, end), usable);
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
  }
  std::int64_t margins = gtk_text_view_get_top_margin(view) + gtk_text_view_get_bottom_margin(view);
  auto least = clamp_int(static_cast<std::int64_t>(std::max(0.0, *min_lines)) * line + margins);
  auto most = clamp_int(static_cast<std::int64_t>(std::max(0.0, *max_lines)) * line + margins);
  auto height = content + margins;
  auto wanted = static_cast<int>(most < height ? most : std::max(least, height));
  if (gtk_scrolled_window_get_min_content_height(state.scroller) != wanted) {
    gtk_scrolled_window_set_min_content_height(state.scroller, -1);
    gtk_scrolled_window_set_max_content_height(state.scroller, static_cast<int>(most));
    gtk_scrolled_window_set_min_content_height(state.scroller, wanted);
  }
  return usable > 0 && most >= height;
}

void text_input_allocate(GtkWidget* widget, int width, int height, int baseline) {
  plain_text_view_allocate(widget, width, height, baseline);
  auto* node = static_cast<Node*>(g_object_get_data(G_OBJECT(widget), kNodeKey));
  if (node == nullptr) return;
  auto* state = node->state_if<TextFieldState>();
  if (state == nullptr || !fit_lines(*node, *state)) return;
  // The whole text shows: the view must not scroll it away.
  auto* adjustment = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(widget));
  if (adjustment == nullptr) return;
  double page = gtk_widget_get_height(GTK_WIDGET(state->scroller));
  gtk_adjustment_configure(adjustment, 0, 0, page, 0.1 * page, 0.9 * page, page);
}

// The pills' shadows may reach a little beyond the text, into the field's side margins.
void text_input_snapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
  if (auto* mention = mention_tag(widget)) {
    auto room = GRAPHENE_RECT_INIT(-6, 0, static_cast<float>(gtk_widget_get_width(widget) + 12),
                                   static_cast<float>(gtk_widget_get_height(widget)));
    gtk_snapshot_push_clip(snapshot, &room);
    append_mention_shadows(GTK_TEXT_VIEW(widget), mention, false, snapshot);
    gtk_snapshot_pop(snapshot);
  }
  plain_text_view_snapshot(widget, snapshot);
}

void text_input_snapshot_layer(GtkTextView* view, GtkTextViewLayer layer, GtkSnapshot* snapshot) {
  if (plain_text_view_snapshot_layer != nullptr)
    plain_text_view_snapshot_layer(view, layer, snapshot);
  if (layer != GTK_TEXT_VIEW_LAYER_BELOW_TEXT) return;
  auto* node = static_cast<Node*>(g_object_get_data(G_OBJECT(view), kNodeKey));
  auto* mention = mention_tag(GTK_WIDGET(view));
  if (node == nullptr || mention == nullptr) return;
  auto tint = mention_tint(*node);
  append_mention_pills(view, mention, &tint, false, snapshot);
}

void text_input_class_init(GtkWidgetClass* widget_class) {
  auto* plain = GTK_WIDGET_CLASS(g_type_class_peek(GTK_TYPE_TEXT_VIEW));
  plain_text_view_allocate = plain->size_allocate;
  plain_text_view_snapshot = plain->snapshot;
  plain_text_view_snapshot_layer = GTK_TEXT_VIEW_CLASS(plain)->snapshot_layer;
  widget_class->size_allocate = text_input_allocate;
  widget_class->snapshot = text_input_snapshot;
  GTK_TEXT_VIEW_CLASS(widget_class)->snapshot_layer = text_input_snapshot_layer;
}

GType text_input_type() {
  return gtk::widget_type<TextInput>("RavuTextInput", GTK_TYPE_TEXT_VIEW, &text_input_class_init);
}

void refresh_placeholder(Node& node, TextFieldState& state) {
  auto text = get_string(node.props, "placeholder");
  auto* input = gtk_scrolled_window_get_child(state.scroller);
  gtk_label_set_text(state.placeholder, std::string(text.value_or("")).c_str());
  gtk_widget_set_visible(GTK_WIDGET(state.placeholder),
                         text && !text->empty() && field_text(input).empty());
}

void buffer_changed(Node& node) {
  auto* state = node.state_if<TextFieldState>();
  if (state == nullptr) return;
  tag_mentions(node, gtk_text_view_get_buffer(
                         GTK_TEXT_VIEW(gtk_scrolled_window_get_child(state->scroller))));
  refresh_placeholder(node, *state);
  fit_lines(node, *state);
  if (!node.syncing) report_change(node);
  suggestions_refresh(node, !node.syncing);
}

GtkWidget* multiline_new(Node& node, TextFieldState& state) {
  auto* input = GTK_WIDGET(g_object_new(text_input_type(), nullptr));
  auto* view = GTK_TEXT_VIEW(input);
  gtk_text_view_set_wrap_mode(view, GTK_WRAP_WORD_CHAR);
  // Tab moves on to the next control, as in every other field of a form.
  gtk_text_view_set_accepts_tab(view, false);
  gtk_text_view_set_top_margin(view, kInputMargin);
  gtk_text_view_set_bottom_margin(view, kInputMargin);
  gtk_widget_set_overflow(input, GTK_OVERFLOW_HIDDEN);
  g_object_set_data(G_OBJECT(input), kNodeKey, &node);

  auto* scroller = gtk_scrolled_window_new();
  state.scroller = GTK_SCROLLED_WINDOW(scroller);
  gtk_widget_set_overflow(scroller, GTK_OVERFLOW_HIDDEN);
  // The text takes the focus and scrolls itself to the cursor: the scroller around it is no stop
  // of its own, which a screen reader would find without a name.
  gtk_widget_set_focusable(scroller, false);
  bool fitted = nodes::member(node.props, "min-lines") != nullptr;
  gtk_scrolled_window_set_policy(state.scroller, GTK_POLICY_NEVER,
                                 fitted ? GTK_POLICY_EXTERNAL : GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_min_content_height(state.scroller, kLeastContentHeight);
  gtk_scrolled_window_set_child(state.scroller, input);

  auto* placeholder = gtk_label_new(nullptr);
  state.placeholder = GTK_LABEL(placeholder);
  gtk_widget_set_can_target(placeholder, false);
  gtk_label_set_wrap(state.placeholder, true);
  gtk_label_set_wrap_mode(state.placeholder, PANGO_WRAP_WORD_CHAR);
  gtk_label_set_xalign(state.placeholder, 0);
  gtk_widget_set_halign(placeholder, GTK_ALIGN_FILL);
  gtk_widget_set_valign(placeholder, GTK_ALIGN_START);
  gtk_widget_set_margin_top(placeholder, kInputMargin);
  gtk_widget_set_margin_start(placeholder, gtk_text_view_get_left_margin(view));
  gtk_widget_set_margin_end(placeholder, gtk_text_view_get_right_margin(view));
  gtk_widget_add_css_class(placeholder, "dim-label");

  auto* overlay = gtk_overlay_new();
  gtk_widget_set_hexpand(overlay, true);
  gtk_overlay_set_child(GTK_OVERLAY(overlay), scroller);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), placeholder);

  auto* frame = entry_frame_new();
  gtk_box_append(GTK_BOX(frame), overlay);
  state.framed = frame;
  state.signals.push_back(
      gtk::Connection::connect(gtk_text_view_get_buffer(view), "changed",
                               [&node](GtkTextBuffer*) { buffer_changed(node); }));
  return input;
}

bool submit_key(const Node& node, GdkModifierType modifiers) {
  if (style::prop_is(node.props, "submit", "enter")) return modifiers == 0;
  return modifiers == GDK_CONTROL_MASK;
}

// A one-line field with "enter": "onward" stands among others, where Enter means done with this
// one: it moves the focus on as Tab does, and the words typed next go to the next control instead
// of joining this field's text.
bool enter_onward(Node& node, GtkWidget* field) {
  if (get_string(node.props, "enter") != "onward") return false;
  auto* root = gtk_widget_get_root(field);
  return root != nullptr && gtk_widget_child_focus(GTK_WIDGET(root), GTK_DIR_TAB_FORWARD);
}

// The field's own keys, ahead of the text widget: Escape and, in a multi-line field, Enter; in a
// one-line field, Enter that moves on.
bool field_key(Node& node, guint key, GdkModifierType raw) {
  auto* state = node.state_if<TextFieldState>();
  if (state == nullptr || state->preedit || !node.enabled) return false;
  auto modifiers = GdkModifierType(raw & gtk_accelerator_get_default_mod_mask());
  if (suggestions_keys(node, key, modifiers)) return true;
  if (key == GDK_KEY_Escape && modifiers == 0) {
    if (!nodes::emits(node, "escape")) return false;
    nodes::emit(EventRecord::of(node), "escape");
    return true;
  }
  bool enter = key == GDK_KEY_Return || key == GDK_KEY_KP_Enter;
  if (enter && modifiers == 0 && !state->multiline) return enter_onward(node, node.inner.get());
  if (!enter || !state->multiline || !nodes::emits(node, "submit")) return false;
  if (!submit_key(node, modifiers)) return false;
  nodes::emit(EventRecord::of(node), "submit");
  return true;
}

// A one-line field whose whole text is there to be replaced ("select-on-focus", as it stands
// when the field takes the focus) selects it as it takes the focus, and is brought into view
// within the scrolled area that holds it, so that what is typed next is seen to replace it. The
// choice is made at once: the keys typed while the field was on its way are handed to it right
// after the focus, and the first of them replaces the text. Once a key has changed the text,
// nothing chooses it again.
void select_on_focus(Node& node, TextFieldState& state, GtkWidget* field) {
  if (state.multiline) return;
  auto* controller = gtk_event_controller_focus_new();
  gtk_widget_add_controller(field, controller);
  state.signals.push_back(gtk::Connection::connect(
      controller, "enter", [&node, &state, field](GtkEventControllerFocus*) {
        if (state.typed || !get_bool(node.props, "select-on-focus", false)) return;
        state.choosing = true;
        gtk_editable_select_region(GTK_EDITABLE(field), 0, -1);
        state.select_later = gtk::Source::idle(G_PRIORITY_DEFAULT_IDLE, [field] {
          auto* viewport = gtk_widget_get_ancestor(field, GTK_TYPE_VIEWPORT);
          if (viewport != nullptr) gtk_viewport_scroll_to(GTK_VIEWPORT(viewport), field, nullptr);
          return false;
        });
      }));
  state.signals.push_back(gtk::Connection::connect(
      controller, "leave", [&state](GtkEventControllerFocus*) { state.choosing = false; }));
}

// The toolkit selects a one-line field's whole text whenever the field takes the focus, and the
// focus comes back to a field after every question, dialog and restore, so the next key would
// replace what was written. A field keeps its caret where it was and selects nothing as the focus
// returns; a field whose text is there to be replaced says so ("select-on-focus").
void keep_caret_on_focus(GtkWidget* field) {
  g_object_set(gtk_widget_get_settings(field), "gtk-entry-select-on-focus", FALSE, nullptr);
}

void connect_focus_events(Node& node, TextFieldState& state) {
  bool in = nodes::emits(node, "focus-in"), out = nodes::emits(node, "focus-out");
  if (!in && !out) return;
  auto* controller = gtk_event_controller_focus_new();
  gtk_widget_add_controller(node.inner.get(), controller);
  auto record = EventRecord::of(node);
  if (in) {
    state.signals.push_back(gtk::Connection::connect(
        controller, "enter",
        [record](GtkEventControllerFocus*) { nodes::emit(record, "focus-in"); }));
  }
  if (out) {
    state.signals.push_back(gtk::Connection::connect(
        controller, "leave",
        [record](GtkEventControllerFocus*) { nodes::emit(record, "focus-out"); }));
  }
}

// A one-line field that is asked for its selection ("selection") tells every move of it, as
// the text of {"anchor", "focus"} in characters: the end it was begun from and the end the caret
// is at. Only while it has the keyboard.
void connect_selection_events(Node& node, TextFieldState& state, GtkWidget* field) {
  if (!nodes::emits(node, "selection") || !GTK_IS_EDITABLE(field)) return;
  auto record = EventRecord::of(node);
  auto tell = [record](GtkEditable* editable, GParamSpec*) {
    // The toolkit lets go of the selection as the keyboard leaves: that is not the user's.
    auto* text = inner_text(GTK_WIDGET(editable));
    if (text == nullptr || !gtk_widget_has_focus(text)) return;
    int anchor = 0, focus = 0;
    g_object_get(editable, "selection-bound", &anchor, "cursor-position", &focus, nullptr);
    const auto place = std::format(R"({{"anchor":{},"focus":{}}})", anchor, focus);
    nodes::emit(record, "selection", json::write(json::Value(place)));
  };
  for (const char* name : {"notify::selection-bound", "notify::cursor-position"}) {
    state.signals.push_back(gtk::Connection::connect(GTK_EDITABLE(field), name, tell));
  }
}

bool text_field_create(Node& node) {
  auto& state = node.state_as<TextFieldState>();
  state.multiline = get_bool(node.props, "multiline", false);
  GtkWidget* field = nullptr;
  if (state.multiline) {
    field = multiline_new(node, state);
  } else {
    if (get_bool(node.props, "secure", false)) {
      field = gtk_password_entry_new();
      gtk_password_entry_set_show_peek_icon(GTK_PASSWORD_ENTRY(field), true);
      state.framed = field;
    } else {
      const auto line = line_field_new();
      field = line.text;
      state.framed = line.frame;
    }
    bool submits = nodes::emits(node, "submit");
    g_object_set(field, "activates-default", !submits, nullptr);
    state.signals.push_back(
        gtk::Connection::connect(field, "changed", [&node, &state](GtkEditable*) {
          if (!node.syncing) {
            state.choosing = false;
            state.typed = true;
            report_change(node);
          }
          suggestions_refresh(node, !node.syncing);
        }));
    if (submits) {
      auto record = EventRecord::of(node);
      state.signals.push_back(gtk::Connection::connect(field, "activate", [record](GtkWidget*) {
        if (auto node = record.node.lock(); node && node->enabled) nodes::emit(record, "submit");
      }));
    }
  }
  node.inner = gtk::Ref<GtkWidget>::share(field);
  connect_focus_events(node, state);
  if (!state.multiline) connect_selection_events(node, state, field);
  keep_caret_on_focus(field);
  select_on_focus(node, state, field);
  state.caption = labelled_new(node, state.framed);
  if (node.props.contains("trigger"))
    suggestions_create(node, SuggestionMode::trigger, field, field);

  state.signals.push_back(nodes::hear_keys_first(
      field,
      [&node](guint key, GdkModifierType modifiers) { return field_key(node, key, modifiers); }));
  auto* text = state.multiline ? field : inner_text(field);
  if (text != nullptr) paste_files_attach(node, text, state.signals);
  if (text != nullptr) {
    state.signals.push_back(gtk::Connection::connect(
        text, "preedit-changed", [&state](GtkWidget*, const char* preedit) {
          state.preedit = preedit != nullptr && preedit[0] != '\0';
        }));
  }

  gtk_widget_add_css_class(state.framed, "ravu-control");
  gtk_widget_add_css_class(state.framed, "ravu-field");
  if (style::prop_is(node.props, "presentation", "plain")) {
    gtk_widget_add_css_class(state.framed, "ravu-frameless");
  } else if (!line_form(node)) {
    gtk_widget_add_css_class(state.framed, "ravu-field-text");
  }
  return true;
}

void text_field_update(Node& node) {
  auto& state = node.state_as<TextFieldState>();
  apply_field_text(node);
  if (state.choosing) gtk_editable_select_region(GTK_EDITABLE(node.inner.get()), 0, -1);
  gtk_widget_set_sensitive(node.outer.get(), node.enabled);
  if (state.multiline) {
    tag_mentions(node, gtk_text_view_get_buffer(GTK_TEXT_VIEW(node.inner.get())));
    refresh_placeholder(node, state);
    fit_lines(node, state);
  } else {
    auto placeholder = get_string(node.props, "placeholder");
    g_object_set(node.inner.get(), "placeholder-text",
                 placeholder ? std::string(*placeholder).c_str() : nullptr, nullptr);
  }
  labelled_update(node, state.caption, node.inner.get());
  nodes::describe(node.inner.get(), node.props);
  nodes::style_widget(state.framed, node.props, type_role(node));
  suggestions_update(node);
}

GtkWidget* text_field_widget(Node& node) {
  auto* state = node.state_if<TextFieldState>();
  return state != nullptr ? state->framed : node.inner.get();
}

void text_field_state(Node& node, nodes::AgentState& out) {
  if (get_bool(node.props, "secure", false) && !get_bool(node.props, "multiline", false)) return;
  out.value = std::string(get_string(node.props, "text").value_or(""));
}

std::optional<std::string> grab(Act& act) {
  if (gtk_widget_grab_focus(act.node->inner.get())) return std::nullopt;
  return std::format("ref '{}' cannot take focus", act.ref);
}

std::optional<std::string> field_act(Act& act, std::string_view action, const json::Object& args,
                                     bool& handled) {
  auto& node = *act.node;
  auto* state = node.state_if<TextFieldState>();
  if (state == nullptr) return std::nullopt;
  if (auto refused = refuse_disabled(act, handled)) return refused;
  if (!act.entry && (action == "click" || (action == "focus" && state->multiline))) {
    handled = true;
    return grab(act);
  }
  if (action == "key") {
    auto key = nodes::agent_key(get_string(args, "key").value_or(""));
    if (!key) return std::nullopt;
    if (field_key(node, key->key, key->modifiers)) {
      handled = true;
      return std::nullopt;
    }
    if (state->multiline || act.entry) return std::nullopt;
    auto* text = inner_text(node.inner.get());
    auto* editable = GTK_EDITABLE(node.inner.get());
    if (text != nullptr && gtk_widget_has_focus(text)) {
      if (key->key == GDK_KEY_a && key->modifiers == GDK_CONTROL_MASK) {
        handled = gtk_widget_activate_action(text, "selection.select-all", nullptr);
        return std::nullopt;
      }
      if (key->key == GDK_KEY_End && key->modifiers == 0) {
        gtk_editable_set_position(editable, -1);
        handled = true;
        return std::nullopt;
      }
      if (key->key == GDK_KEY_BackSpace && key->modifiers == 0) {
        int start = 0, end = 0;
        if (gtk_editable_get_selection_bounds(editable, &start, &end)) {
          gtk_editable_delete_selection(editable);
        } else if (int at = gtk_editable_get_position(editable); at > 0) {
          gtk_editable_delete_text(editable, at - 1, at);
        }
        handled = true;
        return std::nullopt;
      }
    }
    bool enter = key->key == GDK_KEY_Return || key->key == GDK_KEY_KP_Enter;
    if (enter && key->modifiers == 0 && nodes::emits(node, "submit") && text != nullptr) {
      g_signal_emit_by_name(text, "activate");
      handled = true;
    }
    return std::nullopt;
  }
  if (action == "type") return type_act(act, args, handled);
  if (action == "paste-files" && !act.entry) return paste_files_act(node, args, handled);
  return std::nullopt;
}

// Every act of a text field completes at once.
std::optional<std::string> text_field_act(Act& act, std::string_view action,
                                          const json::Object& args, bool& handled) {
  if (auto refused = refuse_disabled(act, handled)) return refused;
  // The open suggestions take their own entries and the keys that walk them.
  auto failed = suggestions_act(act, action, args, handled);
  if (handled) return failed;
  failed = field_act(act, action, args, handled);
  if (handled && !failed) answer(act);
  return failed;
}

}  // namespace

GtkWidget* entry_frame_new() { return GTK_WIDGET(g_object_new(entry_frame_type(), nullptr)); }

bool is_entry_frame(GtkWidget* widget) {
  return G_TYPE_CHECK_INSTANCE_TYPE(widget, entry_frame_type());
}

LineField line_field_new() {
  auto* frame = entry_frame_new();
  auto* text = GTK_WIDGET(
      g_object_new(GTK_TYPE_TEXT, "accessible-role", GTK_ACCESSIBLE_ROLE_TEXT_BOX, nullptr));
  gtk_widget_set_hexpand(text, true);
  gtk_box_append(GTK_BOX(frame), text);
  return {frame, text};
}

const nodes::Kind text_field_kind{
    .name = "text-field",
    .role = "textbox",
    .name_prop = "label",
    .create = text_field_create,
    .update = text_field_update,
    .agent_widget = text_field_widget,
    .agent_state = text_field_state,
    .agent_entry = suggestions_entry,
    .entry_role = "option",
    .entry_role2 = "listbox",
    .act = text_field_act,
};

}  // namespace ravu::native::kinds
