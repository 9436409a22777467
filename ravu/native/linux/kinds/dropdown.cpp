#include <algorithm>
#include <format>
#include <optional>
#include <string>
#include <vector>

#include <adwaita.h>

#include "ravu/native/linux/kinds/button.hpp"
#include "ravu/native/linux/kinds/families.hpp"
#include "ravu/native/linux/kinds/labelled.hpp"
#include "ravu/native/linux/kinds/popover.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/layout.hpp"
#include "ravu/native/linux/style/queries.hpp"

// A drop-down of the node's entries whose selected key is the node's "selected" prop; groups
// become section headers. While "selected" names no entry a placeholder row stands first.
namespace ravu::native::kinds {

// One row of the drop-down: its label, key (none for the placeholder) and group.
struct OptionRow {
  std::string label;
  std::optional<std::string> key;
  std::optional<std::string> group;
  bool operator==(const OptionRow&) const = default;
};

struct OptionRows {
  std::vector<OptionRow> rows;
  std::vector<gtk::Ref<GtkStringObject>> strings;
};

}  // namespace ravu::native::kinds

using ravu::native::kinds::OptionRows;

// The drop-down's list model: string objects of the row labels, in sections of equal group.
struct RavuUiOptions {
  GObject parent_instance;
  OptionRows* rows;
};
struct RavuUiOptionsClass {
  GObjectClass parent_class;
};

static void ravu_ui_options_list_init(GListModelInterface* iface);
static void ravu_ui_options_section_init(GtkSectionModelInterface* iface);

G_DEFINE_TYPE_WITH_CODE(RavuUiOptions, ravu_ui_options, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_LIST_MODEL, ravu_ui_options_list_init)
                            G_IMPLEMENT_INTERFACE(GTK_TYPE_SECTION_MODEL,
                                                  ravu_ui_options_section_init))

static void ravu_ui_options_init(RavuUiOptions* self) { self->rows = new OptionRows(); }

static void ravu_ui_options_finalize(GObject* object) {
  delete reinterpret_cast<RavuUiOptions*>(object)->rows;
  G_OBJECT_CLASS(ravu_ui_options_parent_class)->finalize(object);
}

static void ravu_ui_options_class_init(RavuUiOptionsClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = ravu_ui_options_finalize;
}

static OptionRows& rows_of(gpointer model) { return *static_cast<RavuUiOptions*>(model)->rows; }

static void ravu_ui_options_list_init(GListModelInterface* iface) {
  iface->get_item_type = [](GListModel*) { return GTK_TYPE_STRING_OBJECT; };
  iface->get_n_items = [](GListModel* model) {
    return static_cast<guint>(rows_of(model).rows.size());
  };
  iface->get_item = [](GListModel* model, guint position) -> gpointer {
    auto& rows = rows_of(model);
    if (position >= rows.strings.size()) return nullptr;
    return g_object_ref(rows.strings[position].get());
  };
}

static void ravu_ui_options_section_init(GtkSectionModelInterface* iface) {
  iface->get_section = [](GtkSectionModel* model, guint position, guint* start, guint* end) {
    const auto& rows = rows_of(model).rows;
    if (position >= rows.size()) {
      *start = static_cast<guint>(rows.size());
      *end = G_MAXUINT;
      return;
    }
    const auto& group = rows[position].group;
    guint first = position, last = position + 1;
    while (first > 0 && rows[first - 1].group == group) --first;
    while (last < rows.size() && rows[last].group == group) ++last;
    *start = first;
    *end = last;
  };
}

namespace ravu::native::kinds {
namespace {

using nodes::get_string;
using nodes::Node;

struct DropdownState : nodes::KindState {
  gtk::Ref<RavuUiOptions> options;
  gtk::Ref<GtkListItemFactory> headers;
  gtk::Connection selected;
  gtk::Connection typing;
  bool headers_on = false;
  // The caption of the "line" presentation, owned by its wrapper; null otherwise.
  GtkLabel* caption = nullptr;
  // The letters typed on the closed drop-down, folded, and the time of the last of them.
  std::string typed;
  guint32 typed_at = 0;
};

GtkDropDown* dropdown_of(Node& node) { return GTK_DROP_DOWN(node.inner.get()); }

const nodes::json::Array* source_of(const Node& node) {
  const auto* entries = nodes::member(node.props, "entries");
  if (entries != nullptr && entries->is_array()) return &entries->get_array();
  return node.choices.is_array() ? &node.choices.get_array() : nullptr;
}

std::optional<std::string_view> key_of(const nodes::json::Object& fields) {
  auto key = get_string(fields, "key");
  return key ? key : get_string(fields, "case");
}

std::vector<OptionRow> wanted_rows(const Node& node, bool& placeholder) {
  std::vector<OptionRow> out;
  const auto* source = source_of(node);
  auto selected = get_string(node.props, "selected");
  placeholder = true;
  if (source != nullptr && selected) {
    placeholder = std::ranges::none_of(*source, [&](const auto& element) {
      const auto* fields = element.if_object();
      return fields != nullptr && key_of(*fields) == selected;
    });
  }
  if (placeholder) {
    out.push_back({std::string(get_string(node.props, "placeholder").value_or("")), std::nullopt,
                   std::nullopt});
  }
  if (source == nullptr) return out;
  for (const auto& element : *source) {
    const auto* fields = element.if_object();
    if (fields == nullptr) continue;
    auto key = key_of(*fields);
    auto label = get_string(*fields, "label");
    if (!key || !label) continue;
    auto group = get_string(*fields, "group");
    out.push_back({std::string(*label), std::string(*key),
                   group ? std::optional<std::string>(*group) : std::nullopt});
  }
  return out;
}

guint row_of(const OptionRows& rows, std::optional<std::string_view> key) {
  if (!key) return GTK_INVALID_LIST_POSITION;
  for (guint i = 0; i < rows.rows.size(); ++i) {
    if (rows.rows[i].key == key) return i;
  }
  return GTK_INVALID_LIST_POSITION;
}

void on_selected(const nodes::EventRecord& record, GtkDropDown* dropdown) {
  auto node = record.node.lock();
  if (!node || node->syncing) return;
  auto* state = node->state_if<DropdownState>();
  if (state == nullptr) return;
  const auto& rows = *state->options.get()->rows;
  auto position = gtk_drop_down_get_selected(dropdown);
  auto selected = get_string(node->props, "selected");
  if (position < rows.rows.size() && rows.rows[position].key) {
    const auto& key = *rows.rows[position].key;
    if (selected == key) return;
    nodes::emit_echo(record, "select", nodes::json::Value(key.c_str()), true);
    return;
  }
  // The placeholder cannot be chosen: the selection goes back to the "selected" row.
  node->syncing = true;
  gtk_drop_down_set_selected(dropdown, row_of(rows, selected));
  node->syncing = false;
}

constexpr const char* kKeptUnfocusable = "ravu-kept-unfocusable";

// Takes every widget under the button out of the focus, and keeps them out when the toolkit binds
// the chosen entry again and makes its row focusable.
void unfocusable_below(GtkWidget* widget) {
  for (auto* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    gtk_widget_set_focusable(child, false);
    if (g_object_get_data(G_OBJECT(child), kKeptUnfocusable) == nullptr) {
      // Lives with the widget and touches only the widget itself.
      g_signal_connect(child, "notify::focusable",
                       G_CALLBACK(+[](GtkWidget* made, GParamSpec*, gpointer) {
                         if (gtk_widget_get_focusable(made)) gtk_widget_set_focusable(made, false);
                       }),
                       nullptr);
      g_object_set_data(G_OBJECT(child), kKeptUnfocusable, GINT_TO_POINTER(1));
    }
    unfocusable_below(child);
  }
}

// The toolkit names the drop-down by the entry its button shows, and the button, which takes the
// focus, by the drop-down. A named drop-down is called by its name instead and says the chosen
// entry after it; the entry drawn in the button is no control of its own.
void name_by_label(Node& node, GtkDropDown* dropdown, const OptionRows& model) {
  auto* button = gtk_widget_get_first_child(GTK_WIDGET(dropdown));
  if (button != nullptr) unfocusable_below(button);
  // The name given to the drop-down above: its label, or in the line form its placeholder.
  auto name = get_string(node.props, "label").value_or("");
  if (name.empty() && line_form(node)) name = get_string(node.props, "placeholder").value_or("");
  if (name.empty()) return;
  gtk_accessible_reset_relation(GTK_ACCESSIBLE(dropdown), GTK_ACCESSIBLE_RELATION_LABELLED_BY);
  auto chosen = gtk_drop_down_get_selected(dropdown);
  std::string shown = chosen < model.rows.size() ? model.rows[chosen].label : std::string();
  gtk_accessible_update_property(GTK_ACCESSIBLE(dropdown), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                 shown.c_str(), -1);
}

// The text of the first label within the widget; null when it holds none.
const char* label_within(GtkWidget* widget) {
  if (GTK_IS_LABEL(widget)) return gtk_label_get_text(GTK_LABEL(widget));
  for (auto* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (const auto* text = label_within(child)) return text;
  }
  return nullptr;
}

// The toolkit's rows of the open list are unnamed list items whose words lie on a label inside:
// each is named by its words, so that a screen reader says the entry it stands on.
void name_rows(GtkWidget* widget) {
  for (auto* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(child)) ==
        GTK_ACCESSIBLE_ROLE_LIST_ITEM) {
      if (const auto* text = label_within(child)) {
        gtk_accessible_update_property(GTK_ACCESSIBLE(child), GTK_ACCESSIBLE_PROPERTY_LABEL, text,
                                       -1);
      }
    } else {
      name_rows(child);
    }
  }
}

// Names the rows each time the list opens, once the toolkit has laid them out.
void name_rows_when_open(GtkWidget* popover) {
  // Lives with the popover and touches only the popover and its rows.
  g_signal_connect(popover, "map", G_CALLBACK(+[](GtkWidget* shown, gpointer) {
                     g_idle_add_full(
                         G_PRIORITY_DEFAULT_IDLE,
                         +[](gpointer data) {
                           name_rows(GTK_WIDGET(data));
                           return G_SOURCE_REMOVE;
                         },
                         g_object_ref(shown), g_object_unref);
                   }),
                   nullptr);
}

// Letters typed within this long of each other spell one beginning.
constexpr guint32 kTypingPause = 1000;

// Whether the label begins with the folded letters, whatever their case.
bool begins_with(const std::string& label, const std::string& folded) {
  auto* label_folded = g_utf8_casefold(label.c_str(), -1);
  bool begins = std::string_view(label_folded).starts_with(folded);
  g_free(label_folded);
  return begins;
}

// Typing on the closed drop-down picks as a list of choices does: the letters typed without a
// pause spell the beginning of an entry, and the first entry after the chosen one that begins so
// is chosen, round to the first; the same letter again goes on to the next entry it begins. Any
// other letter is kept from the window, so that none typed for the choice acts elsewhere. True
// when the key was a letter.
bool pick_by_typing(Node& node, GtkEventControllerKey* keys, guint key, GdkModifierType modifiers) {
  constexpr auto kCommands = GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK | GDK_META_MASK;
  const auto letter = gdk_keyval_to_unicode(key);
  auto* state = node.state_if<DropdownState>();
  if (state == nullptr || !node.enabled || (modifiers & kCommands) != 0 ||
      !g_unichar_isprint(letter) || (letter == ' ' && state->typed.empty())) {
    return false;
  }
  // The open list keeps its own keys.
  for (auto* child = gtk_widget_get_first_child(node.inner.get()); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (GTK_IS_POPOVER(child) && gtk_widget_get_visible(child)) return false;
  }
  const auto now = gtk_event_controller_get_current_event_time(GTK_EVENT_CONTROLLER(keys));
  if (now - state->typed_at > kTypingPause) state->typed.clear();
  state->typed_at = now;
  char spelled[8] = {};
  g_unichar_to_utf8(letter, spelled);
  auto* folded = g_utf8_casefold(spelled, -1);
  const std::string typed_letter(folded);
  g_free(folded);
  // One letter typed over and over steps through the entries it begins.
  const bool repeated =
      !state->typed.empty() && state->typed.size() % typed_letter.size() == 0 && [&] {
        for (std::size_t at = 0; at < state->typed.size(); at += typed_letter.size()) {
          if (state->typed.compare(at, typed_letter.size(), typed_letter) != 0) return false;
        }
        return true;
      }();
  state->typed += typed_letter;
  const auto& rows = state->options.get()->rows->rows;
  const auto count = static_cast<guint>(rows.size());
  const auto chosen = gtk_drop_down_get_selected(dropdown_of(node));
  const auto find_from = [&](guint first, const std::string& beginning) {
    for (guint step = 0; step < count; ++step) {
      const auto at = (first + step) % count;
      if (rows[at].key && begins_with(rows[at].label, beginning)) return at;
    }
    return GTK_INVALID_LIST_POSITION;
  };
  // A longer beginning may still be the chosen entry's; a single or repeated letter moves on.
  const guint start =
      chosen >= count
          ? 0
          : (repeated || state->typed.size() == typed_letter.size() ? chosen + 1 : chosen);
  auto found = repeated ? find_from(start, typed_letter) : GTK_INVALID_LIST_POSITION;
  if (!repeated || found == GTK_INVALID_LIST_POSITION) found = find_from(start, state->typed);
  if (found != GTK_INVALID_LIST_POSITION && found != chosen) {
    gtk_drop_down_set_selected(dropdown_of(node), found);
  }
  return true;
}

bool dropdown_create(Node& node) {
  auto& state = node.state_as<DropdownState>();
  state.options = gtk::Ref<RavuUiOptions>::adopt(
      static_cast<RavuUiOptions*>(g_object_new(ravu_ui_options_get_type(), nullptr)));
  auto* dropdown = gtk_drop_down_new(G_LIST_MODEL(g_object_ref(state.options.get())), nullptr);
  node.inner = gtk::Ref<GtkWidget>::share(dropdown);
  auto* factory = gtk_signal_list_item_factory_new();
  state.headers = gtk::Ref<GtkListItemFactory>::adopt(factory);
  g_signal_connect(factory, "setup", G_CALLBACK(+[](GtkSignalListItemFactory*, GObject* item) {
                     auto* label = gtk_label_new(nullptr);
                     gtk_label_set_xalign(GTK_LABEL(label), 0);
                     gtk_widget_add_css_class(label, "heading");
                     gtk_list_header_set_child(GTK_LIST_HEADER(item), label);
                   }),
                   nullptr);
  g_signal_connect(
      factory, "bind", G_CALLBACK(+[](GtkSignalListItemFactory*, GObject* item, gpointer model) {
        auto& rows = rows_of(model).rows;
        auto start = gtk_list_header_get_start(GTK_LIST_HEADER(item));
        std::string group = start < rows.size() ? rows[start].group.value_or("") : std::string();
        gtk_label_set_text(GTK_LABEL(gtk_list_header_get_child(GTK_LIST_HEADER(item))),
                           group.c_str());
      }),
      state.options.get());
  if (line_form(node)) {
    state.caption = labelled_new(node, dropdown);
  } else {
    node.outer = gtk::Ref<GtkWidget>::share(nodes::wrap_control(node, dropdown));
  }
  if (auto* toggle = gtk_widget_get_first_child(dropdown)) {
    gtk_widget_add_css_class(toggle, "ravu-control");
  }
  for (auto* child = gtk_widget_get_first_child(dropdown); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (GTK_IS_POPOVER(child)) {
      mark_uncomposited(child);
      name_rows_when_open(child);
    }
  }
  auto* keys = gtk_event_controller_key_new();
  state.typing = gtk::Connection::connect(keys, "key-pressed",
                                          [&node](GtkEventControllerKey* keys, guint key, guint,
                                                  GdkModifierType modifiers) -> gboolean {
                                            return pick_by_typing(node, keys, key, modifiers);
                                          });
  gtk_widget_add_controller(dropdown, keys);
  state.selected = gtk::Connection::connect(
      dropdown, "notify::selected",
      [record = nodes::EventRecord::of(node)](GtkDropDown* dropdown, GParamSpec*) {
        on_selected(record, dropdown);
      });
  return true;
}

void dropdown_update(Node& node) {
  auto& state = node.state_as<DropdownState>();
  auto* dropdown = dropdown_of(node);
  gtk_widget_set_sensitive(node.outer.get(), node.enabled);
  node.syncing = true;
  bool placeholder = false;
  auto rows = wanted_rows(node, placeholder);
  auto& model = *state.options.get()->rows;
  if (rows != model.rows) {
    auto before = static_cast<guint>(model.rows.size());
    model.strings.clear();
    for (const auto& row : rows) {
      model.strings.push_back(
          gtk::Ref<GtkStringObject>::adopt(gtk_string_object_new(row.label.c_str())));
    }
    model.rows = std::move(rows);
    g_list_model_items_changed(G_LIST_MODEL(state.options.get()), 0, before,
                               static_cast<guint>(model.rows.size()));
  }
  gtk_drop_down_set_selected(dropdown,
                             placeholder ? 0 : row_of(model, get_string(node.props, "selected")));
  node.syncing = false;
  bool grouped = std::ranges::any_of(
      model.rows, [](const OptionRow& row) { return row.group && !row.group->empty(); });
  if (grouped != state.headers_on) {
    state.headers_on = grouped;
    gtk_drop_down_set_header_factory(dropdown, grouped ? state.headers.get() : nullptr);
  }
  if (state.caption != nullptr) {
    labelled_update(node, state.caption, GTK_WIDGET(dropdown));
  } else {
    gtk_accessible_update_property(
        GTK_ACCESSIBLE(dropdown), GTK_ACCESSIBLE_PROPERTY_LABEL,
        std::string(get_string(node.props, "label").value_or("")).c_str(), -1);
  }
  name_by_label(node, dropdown, model);
  for (auto* child = gtk_widget_get_first_child(GTK_WIDGET(dropdown)); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (!GTK_IS_POPOVER(child)) continue;
    gtk_widget_add_css_class(child, "ravu-surface");
    style::apply_design_classes(child);
  }
  nodes::apply_style(node, button_recipe(node));
}

GtkWidget* dropdown_inner_button(Node& node) {
  return gtk_widget_get_first_child(node.inner.get());
}

void dropdown_state(Node& node, nodes::AgentState& out) {
  if (auto selected = get_string(node.props, "selected")) out.value = std::string(*selected);
  for (auto* child = gtk_widget_get_first_child(node.inner.get()); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (GTK_IS_POPOVER(child)) out.expanded = gtk_widget_get_visible(child) != 0;
  }
}

std::optional<std::string> dropdown_act(nodes::Act& act, std::string_view action,
                                        const nodes::json::Object& args, bool& handled) {
  if (action != "select") return nodes::activate_act(act, action, args, handled);
  handled = true;
  const auto single = nodes::single_value(args);
  if (!single) return "select takes one value";
  std::string value(*single);
  auto* state = act.node->state_if<DropdownState>();
  auto position = state ? row_of(*state->options.get()->rows, value) : GTK_INVALID_LIST_POSITION;
  if (position == GTK_INVALID_LIST_POSITION) {
    return std::format("select has no option with value '{}'", value);
  }
  gtk_drop_down_set_selected(dropdown_of(*act.node), position);
  if (act.reply) act.reply(true, "null");
  return std::nullopt;
}

}  // namespace

const nodes::Kind dropdown_kind{
    .name = "dropdown",
    .role = "combobox",
    .name_prop = "label",
    .create = dropdown_create,
    .update = dropdown_update,
    .agent_widget = dropdown_inner_button,
    .agent_state = dropdown_state,
    .act = dropdown_act,
};

}  // namespace ravu::native::kinds
