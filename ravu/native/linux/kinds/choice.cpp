/*
 * Turns checkbox, radio group and switch nodes into toolkit widgets that follow their props. An
 * update writes the props into the widget with `node.syncing` set, and the change handlers return
 * while it is set, so an update does not come back as an event. Actions requested through an `Act`
 * change the widget itself, so they pass through the same handlers as a click. Create has to run
 * before update, which relies on the widgets, the connections and the hidden group leader made
 * there.
 */
#include <cmath>
#include <format>
#include <string>
#include <vector>

#include <adwaita.h>

#include "ravu/native/linux/kinds/dialog.hpp"
#include "ravu/native/linux/kinds/families.hpp"
#include "ravu/native/linux/kinds/fields.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/input.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/layout.hpp"
#include "ravu/native/linux/style/queries.hpp"

// The choice kinds: a checkbox, a group of radios and a switch. Each applies its state from props
// silently and echoes what the user changes.
namespace ravu::native::kinds {
namespace {

using nodes::EventRecord;
using nodes::get_bool;
using nodes::get_string;
using nodes::Node;

// The entry's plain key on each radio, compared with the "selected" prop and with the value of a
// "select" action.
constexpr const char* kValueKey = "ravu-choice-value";
// The same key in its escaped form, by which an action's ref names the radio.
constexpr const char* kRefKey = "ravu-choice-ref";

std::string text_prop(const json::Object& props, std::string_view name) {
  return std::string(get_string(props, name).value_or(""));
}

// An empty label is hidden, not just blank, so it takes no room or spacing in its box.
void show_text(GtkWidget* label, const std::string& text) {
  gtk_label_set_text(GTK_LABEL(label), text.c_str());
  gtk_widget_set_visible(label, !text.empty());
}

// Labels start hidden and stay so until show_text gives them a text.
GtkWidget* content_label(GtkWidget* box, std::initializer_list<const char*> classes) {
  auto* label = gtk_label_new(nullptr);
  gtk_widget_set_halign(label, GTK_ALIGN_START);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_wrap(GTK_LABEL(label), true);
  gtk_label_set_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
  gtk_widget_set_hexpand(label, true);
  gtk_widget_set_visible(label, false);
  for (const auto* name : classes) gtk_widget_add_css_class(label, name);
  gtk_box_append(GTK_BOX(box), label);
  return label;
}

// The badge, title and detail of a checkbox or radio, made on first use.
void choice_content(GtkWidget* button, const std::string& label, const std::string& detail,
                    const std::string& badge) {
  // The first call builds the box and later ones reuse it. The labels are found again by their
  // position, so the order of badge, title and detail has to match the lookups further down.
  auto* box = gtk_check_button_get_child(GTK_CHECK_BUTTON(button));
  if (box == nullptr) {
    box = gtk_box_new(GTK_ORIENTATION_VERTICAL,
                      static_cast<int>(std::lround(style::metric("gap.tight"))));
    gtk_widget_set_hexpand(box, true);
    content_label(box, {"ravu-type-caption", "ravu-badge", "ravu-badge-accent"});
    auto* title = content_label(box, {"ravu-type-body"});
    auto* more = content_label(box, {"ravu-type-small", "ravu-tone-muted"});
    // Keeps the width the text asks for small, so a long text wraps in the space it is given and
    // does not widen the layout.
    gtk_label_set_max_width_chars(GTK_LABEL(title), 1);
    gtk_label_set_max_width_chars(GTK_LABEL(more), 1);
    gtk_check_button_set_child(GTK_CHECK_BUTTON(button), box);
  }
  auto* badge_label = gtk_widget_get_first_child(box);
  auto* title_label = gtk_widget_get_next_sibling(badge_label);
  auto* detail_label = gtk_widget_get_next_sibling(title_label);
  // The toolkit's dimming is only for the case without a custom design. The class is set or
  // removed on each update, because the design can change after the box was built.
  if (style::custom_design()) {
    gtk_widget_remove_css_class(detail_label, "dim-label");
  } else {
    gtk_widget_add_css_class(detail_label, "dim-label");
  }
  show_text(badge_label, badge);
  show_text(title_label, label);
  show_text(detail_label, detail);
  // Badge and detail are joined into one description: "New" and "Saves time" become "New. Saves
  // time". With only one of them it stands alone, without the separator.
  std::string description = !badge.empty() && !detail.empty() ? std::format("{}. {}", badge, detail)
                            : !badge.empty()                  ? badge
                                                              : detail;
  gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 label.c_str(), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                 description.c_str(), -1);
}

GtkWidget* choice_button_new(GtkAccessibleRole role, const char* variant) {
  // The role is passed at construction because it cannot be changed once the widget exists.
  auto* button = GTK_WIDGET(g_object_new(GTK_TYPE_CHECK_BUTTON, "accessible-role", role, nullptr));
  gtk_widget_add_css_class(button, "ravu-choice");
  gtk_widget_add_css_class(button, variant);
  gtk_widget_set_hexpand(button, true);
  return button;
}

// The indicator sits by the first line of a wrapped title; it exists once the button is built.
void indicator_on_top(GtkWidget* button) {
  if (auto* indicator = gtk_widget_get_first_child(button)) {
    gtk_widget_set_valign(indicator, GTK_ALIGN_START);
  }
}

// Radios report only becoming active; checkboxes report every change.
void on_choice_changed(GtkCheckButton* button, const EventRecord& record) {
  // The record does not keep the node alive, so it may be gone when the signal comes. While
  // `syncing` is set the change is the update's own and must not be reported as the user's.
  auto node = record.node.lock();
  if (!node || node->syncing || !node->enabled) return;
  bool active = gtk_check_button_get_active(button);
  // Radios carry their entry's key as the detail and checkboxes carry none, which tells the two
  // apart here. Moving from one radio to another toggles both, and skipping the one that turns off
  // leaves a single "select".
  if (record.detail) {
    if (active) nodes::emit_echo(record, "select", json::Value(*record.detail), true);
  } else {
    nodes::emit_echo(record, "change", json::Value(active), true);
  }
}

struct ChoiceState : nodes::KindState {
  std::vector<gtk::Connection> signals;
  GtkLabel* label = nullptr;         // The switch's label.
  gtk::Ref<GtkWidget> group_leader;  // The radio group's hidden leader.
  // Members are destroyed in reverse order, so without this the leader would be released while the
  // radios' handlers are still connected.
  ~ChoiceState() override { signals.clear(); }
};

// Acts complete after the next painted frame.
void after_paint(Act& act) { nodes::act_after(act, nullptr, nullptr); }

// Any modifier rules the key out, so Ctrl and Enter together do not count as Enter. A key name
// that cannot be resolved counts as no match.
bool plain_key(const json::Object& args, std::initializer_list<guint> keys) {
  auto key = nodes::agent_key(get_string(args, "key").value_or(""));
  if (!key || key->modifiers != 0) return false;
  for (auto k : keys) {
    if (key->key == k) return true;
  }
  return false;
}

// A click always presses; which keys do so differs by kind, so the caller lists them.
bool press(std::string_view action, const json::Object& args, std::initializer_list<guint> keys) {
  return action == "click" || (action == "key" && plain_key(args, keys));
}

bool checkbox_create(Node& node) {
  auto& state = node.state_as<ChoiceState>();
  auto* button = choice_button_new(GTK_ACCESSIBLE_ROLE_CHECKBOX, "ravu-choice-checkbox");
  node.inner = gtk::Ref<GtkWidget>::share(button);
  node.outer = gtk::Ref<GtkWidget>::share(nodes::wrap_control(node, button));
  auto record = EventRecord::of(node);
  state.signals.push_back(gtk::Connection::connect(
      button, "toggled", [record](GtkCheckButton* b) { on_choice_changed(b, record); }));
  return true;
}

void checkbox_update(Node& node) {
  auto* button = node.inner.get();
  choice_content(button, text_prop(node.props, "label"), text_prop(node.props, "detail"),
                 text_prop(node.props, "badge"));
  indicator_on_top(button);
  // The toggled signal runs inside the call that sets the state, so the flag has to be up before
  // it and down right after, or the user's next change would be dropped.
  node.syncing = true;
  gtk_check_button_set_active(GTK_CHECK_BUTTON(button), get_bool(node.props, "checked", false));
  node.syncing = false;
  gtk_widget_set_sensitive(node.outer.get(), node.enabled);
  style::press_cursor(button, node.enabled, false);
  nodes::apply_style(node, std::nullopt);
}

// Serves both the checkbox and the switch, which are different widget types with their own
// getters. It reads the widget, so it shows what the user sees even before the props catch up.
void checked_state(Node& node, nodes::AgentState& out) {
  auto* widget = node.inner.get();
  out.checked = GTK_IS_SWITCH(widget) ? gtk_switch_get_active(GTK_SWITCH(widget))
                                      : gtk_check_button_get_active(GTK_CHECK_BUTTON(widget));
}

std::optional<std::string> checkbox_act(Act& act, std::string_view action, const json::Object& args,
                                        bool& handled) {
  // An action that is no press returns before the disabled check, with `handled` untouched.
  if (!press(action, args, {GDK_KEY_Return, GDK_KEY_KP_Enter, GDK_KEY_space})) return std::nullopt;
  if (auto refused = refuse_disabled(act, handled)) return refused;
  handled = true;
  after_paint(act);
  gtk_widget_activate(act.node->inner.get());
  return std::nullopt;
}

// The keyed entries of a radio group: "entries", else its choices.
struct RadioEntry {
  std::string key;
  std::string label;
};

// Entries that are not objects or have neither "key" nor "case" are left out, so a position in the
// result can differ from the one in the list. "key" wins when both are there.
std::vector<RadioEntry> radio_entries(const Node& node) {
  const json::Value* list = nodes::member(node.props, "entries");
  if (list == nullptr || !list->is_array()) list = &node.choices;
  std::vector<RadioEntry> out;
  if (!list->is_array()) return out;
  for (const auto& entry : list->get_array()) {
    if (!entry.is_object()) continue;
    const auto& object = entry.get_object();
    auto key = get_string(object, "key");
    if (!key) key = get_string(object, "case");
    if (!key) continue;
    out.push_back({std::string(*key), text_prop(object, "label")});
  }
  return out;
}

// Looks the text up by key, not by position, so the list may be in another order or cover only
// some of the entries. The first match counts, and no match gives an empty text.
std::string keyed_label(const Node& node, std::string_view list, std::string_view key) {
  const auto* value = nodes::member(node.props, list);
  if (value == nullptr || !value->is_array()) return {};
  for (const auto& element : value->get_array()) {
    if (element.is_object() && get_string(element.get_object(), "key") == key) {
      return text_prop(element.get_object(), "label");
    }
  }
  return {};
}

// Relies on the box holding nothing but radios; the hidden leader is never put in it, so it does
// not show up here.
std::vector<GtkWidget*> radios(const Node& node) {
  std::vector<GtkWidget*> out;
  for (auto* child = gtk_widget_get_first_child(node.inner.get()); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    out.push_back(child);
  }
  return out;
}

// The view points to a string the radio owns, so it must not be kept after the radio is removed.
std::string_view radio_value(GtkWidget* radio) {
  const auto* value = static_cast<const char*>(g_object_get_data(G_OBJECT(radio), kValueKey));
  return value != nullptr ? value : "";
}

bool radio_group_create(Node& node) {
  auto& state = node.state_as<ChoiceState>();
  auto* box = GTK_WIDGET(g_object_new(GTK_TYPE_BOX, "orientation", GTK_ORIENTATION_VERTICAL,
                                      "accessible-role", GTK_ACCESSIBLE_ROLE_RADIO_GROUP, nullptr));
  node.inner = gtk::Ref<GtkWidget>::share(box);
  node.outer = gtk::Ref<GtkWidget>::share(nodes::wrap_control(node, box));
  // The leader stays outside the box, so it is not seen, and the reference in the state keeps it
  // alive for as long as radios join its group.
  state.group_leader = gtk::Ref<GtkWidget>::share(gtk_check_button_new());
  return true;
}

void rebuild_radios(Node& node, ChoiceState& state, const std::vector<RadioEntry>& entries) {
  auto* box = node.inner.get();
  // Disconnects first, so that removing the old radios cannot reach their handlers.
  state.signals.clear();
  while (auto* child = gtk_widget_get_first_child(box)) gtk_box_remove(GTK_BOX(box), child);
  for (const auto& entry : entries) {
    auto* radio = choice_button_new(GTK_ACCESSIBLE_ROLE_RADIO, "ravu-choice-radio");
    g_object_set_data_full(G_OBJECT(radio), kValueKey, g_strdup(entry.key.c_str()), g_free);
    g_object_set_data_full(G_OBJECT(radio), kRefKey,
                           g_strdup(nodes::escaped_key(entry.key).c_str()), g_free);
    // All radios join the group of the same leader, so activating one deactivates whichever was
    // active before, the leader included.
    gtk_check_button_set_group(GTK_CHECK_BUTTON(radio), GTK_CHECK_BUTTON(state.group_leader.get()));
    gtk_box_append(GTK_BOX(box), radio);
    // The key travels in the record as its detail, which makes the shared handler report "select"
    // with this key.
    auto record = EventRecord::of(node, entry.key);
    state.signals.push_back(gtk::Connection::connect(
        radio, "toggled", [record](GtkCheckButton* b) { on_choice_changed(b, record); }));
  }
}

// The radios are rebuilt only when their keys or the order of the keys change. With the same keys
// the widgets stay and just get new texts, so focus on one of them survives the update.
void radio_group_update(Node& node) {
  auto& state = node.state_as<ChoiceState>();
  auto entries = radio_entries(node);
  auto existing = radios(node);
  bool same = existing.size() == entries.size();
  for (std::size_t i = 0; same && i < entries.size(); ++i) {
    same = radio_value(existing[i]) == entries[i].key;
  }
  // Stays set through the rebuild, the selection and the leader's activation, because each of them
  // can toggle a radio.
  node.syncing = true;
  if (!same) rebuild_radios(node, state, entries);
  auto selected = get_string(node.props, "selected");
  // Read again because a rebuild leaves `existing` pointing at removed radios. From here on the
  // list matches the entries one for one.
  auto list = radios(node);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& key = entries[i].key;
    choice_content(list[i], entries[i].label, keyed_label(node, "details", key),
                   keyed_label(node, "badges", key));
    indicator_on_top(list[i]);
    // When two entries share the selected key, the later one ends up active, because activating it
    // turns the earlier one off.
    gtk_check_button_set_active(GTK_CHECK_BUTTON(list[i]), selected == key);
  }
  // With no radio named, the hidden leader holds the group's one active place.
  if (!selected || std::ranges::none_of(entries, [&](auto& e) { return e.key == *selected; })) {
    gtk_check_button_set_active(GTK_CHECK_BUTTON(state.group_leader.get()), true);
  }
  node.syncing = false;
  auto* box = node.inner.get();
  gtk_box_set_spacing(GTK_BOX(box), static_cast<int>(std::lround(style::metric("gap.tight"))));
  gtk_accessible_update_property(GTK_ACCESSIBLE(box), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 text_prop(node.props, "label").c_str(), -1);
  gtk_widget_set_sensitive(node.outer.get(), node.enabled);
  style::press_cursor(box, node.enabled, false);
  nodes::apply_style(node, std::nullopt);
}

// Disconnects the handlers before letting go of the leader. The state may be absent, in which case
// there is nothing to release.
void radio_group_destroy(Node& node) {
  if (auto* state = node.state_if<ChoiceState>()) {
    state->signals.clear();
    state->group_leader = {};
  }
}

// Reports the "selected" prop and not the active radio, so a choice the user just made shows only
// once the props carry it.
void radio_group_state(Node& node, nodes::AgentState& out) {
  if (auto selected = get_string(node.props, "selected")) out.value = std::string(*selected);
}

// An index outside the radios gives null. The name is the escaped key, the same form
// radio_of_entry compares, so a name given out here finds its radio again; the label comes from
// the current props.
GtkWidget* radio_group_entry(Node& node, int index, std::string& name, std::string& label,
                             std::string&) {
  auto list = radios(node);
  if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return nullptr;
  auto* radio = list[static_cast<std::size_t>(index)];
  name = static_cast<const char*>(g_object_get_data(G_OBJECT(radio), kRefKey));
  label.clear();
  for (const auto& entry : radio_entries(node)) {
    if (entry.key == radio_value(radio)) label = entry.label;
  }
  return radio;
}

GtkWidget* radio_of_entry(Node& node, std::string_view ref) {
  for (auto* radio : radios(node)) {
    if (static_cast<const char*>(g_object_get_data(G_OBJECT(radio), kRefKey)) == ref) return radio;
  }
  return nullptr;
}

std::optional<std::string> radio_entry_act(Act& act, GtkWidget* radio, std::string_view action,
                                           const json::Object& args, bool& handled) {
  struct Move {
    guint key;
    GtkDirectionType direction;
  };
  constexpr Move moves[] = {{GDK_KEY_Left, GTK_DIR_LEFT},
                            {GDK_KEY_Up, GTK_DIR_UP},
                            {GDK_KEY_Right, GTK_DIR_RIGHT},
                            {GDK_KEY_Down, GTK_DIR_DOWN}};
  if (action == "key") {
    for (auto move : moves) {
      if (!plain_key(args, {move.key})) continue;
      handled = true;
      // The direction is counted from the focused widget, so this radio takes the focus first and
      // the box then moves it on, as an arrow key pressed on this radio would.
      gtk_widget_grab_focus(radio);
      gtk_widget_child_focus(gtk_widget_get_parent(radio), move.direction);
      after_paint(act);
      return std::nullopt;
    }
  }
  if (!press(action, args, {GDK_KEY_Return, GDK_KEY_KP_Enter, GDK_KEY_space})) return std::nullopt;
  handled = true;
  after_paint(act);
  gtk_widget_activate(radio);
  return std::nullopt;
}

std::optional<std::string> radio_group_act(Act& act, std::string_view action,
                                           const json::Object& args, bool& handled) {
  auto& node = *act.node;
  // The refusal comes before the action is looked at, so a disabled group refuses whatever is
  // asked, unlike the checkbox and the switch, which first check that the action is a press.
  if (auto refused = refuse_disabled(act, handled)) return refused;
  if (act.entry) {
    auto* radio = radio_of_entry(node, *act.entry);
    // A ref that names no radio leaves `handled` unset.
    if (radio == nullptr) return std::nullopt;
    return radio_entry_act(act, radio, action, args, handled);
  }
  if (action == "focus") {
    handled = true;
    if (!nodes::focus(node)) return std::format("ref '{}' cannot take focus", act.ref);
    // Focus is answered at once, while a selection is answered only after the next painted frame.
    answer(act);
    return std::nullopt;
  }
  if (action != "select") return std::nullopt;
  handled = true;
  const auto single = nodes::single_value(args);
  if (!single) return "select takes one value";
  const std::string_view wanted = *single;
  for (auto* radio : radios(node)) {
    if (radio_value(radio) != wanted) continue;
    after_paint(act);
    // A radio that is already active is left alone, so no event goes out, but the action still
    // completes.
    if (!gtk_check_button_get_active(GTK_CHECK_BUTTON(radio))) gtk_widget_activate(radio);
    return std::nullopt;
  }
  return std::format("select has no option with value '{}'", wanted);
}

// Enter on a switch answers as it does in a field beside it: it presses the default button, which
// does nothing while that button cannot be used. Where there is none, Enter switches. True when
// Enter went to the default button.
bool enter_presses_default(GtkWidget* toggle) {
  auto* pressed = default_around(toggle);
  if (pressed == nullptr) return false;
  if (gtk_widget_is_sensitive(pressed)) gtk_widget_activate(pressed);
  return true;
}

bool switch_create(Node& node) {
  auto& state = node.state_as<ChoiceState>();
  auto* box = nodes::accessible_box_new(node, GTK_ORIENTATION_HORIZONTAL,
                                        static_cast<int>(std::trunc(style::metric("control.gap"))));
  auto* label = gtk_label_new(nullptr);
  gtk_widget_set_halign(label, GTK_ALIGN_START);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_widget_set_hexpand(label, true);
  gtk_widget_add_css_class(label, "ravu-type-body");
  auto* toggle = gtk_switch_new();
  gtk_widget_set_valign(toggle, GTK_ALIGN_CENTER);
  gtk_widget_add_css_class(toggle, "ravu-switch");
  // Space switches, as it presses a button, before a list around it takes Space to select its
  // row; Enter goes to the default button first, ahead of the toolkit's switch, which takes it.
  auto* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(
      keys, "key-pressed",
      G_CALLBACK(+[](GtkEventControllerKey* controller, guint key, guint, GdkModifierType modifiers,
                     gpointer) -> gboolean {
        // Keys with a modifier pass on, so shortcuts keep working. The mask leaves out states such
        // as Caps Lock, which must not stop Space or Enter.
        if ((modifiers & gtk_accelerator_get_default_mod_mask()) != 0) return false;
        auto* toggle = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
        switch (key) {
          case GDK_KEY_space:
          case GDK_KEY_KP_Space:
            // Setting the state raises "notify::active", so the event goes out through the handler
            // connected below and nothing needs to be emitted here.
            gtk_switch_set_active(GTK_SWITCH(toggle), !gtk_switch_get_active(GTK_SWITCH(toggle)));
            return true;
          case GDK_KEY_Return:
          case GDK_KEY_KP_Enter:
          case GDK_KEY_ISO_Enter: return enter_presses_default(toggle);
          default: return false;
        }
      }),
      nullptr);
  gtk_widget_add_controller(toggle, keys);
  gtk_box_append(GTK_BOX(box), label);
  gtk_box_append(GTK_BOX(box), toggle);
  // A plain pointer, valid because the box owns the label and `node.outer` holds the box.
  state.label = GTK_LABEL(label);
  node.outer = gtk::Ref<GtkWidget>::share(box);
  node.inner = gtk::Ref<GtkWidget>::share(toggle);
  auto record = EventRecord::of(node);
  // Listens to the property and not to a click, so the pointer, the keyboard and actions are all
  // reported in one place.
  state.signals.push_back(
      gtk::Connection::connect(toggle, "notify::active", [record](GtkSwitch* toggle, GParamSpec*) {
        auto node = record.node.lock();
        if (!node || node->syncing || !node->enabled) return;
        nodes::emit_echo(record, "toggle", json::Value(gtk_switch_get_active(toggle) != 0), true);
      }));
  return true;
}

void switch_update(Node& node) {
  auto& state = node.state_as<ChoiceState>();
  auto* toggle = node.inner.get();
  gtk_widget_set_sensitive(node.outer.get(), node.enabled);
  auto label = text_prop(node.props, "label");
  gtk_label_set_text(state.label, label.c_str());
  // "label-hidden" takes the label off the screen only; its text is still given to assistive
  // technology below, so the switch keeps its name.
  gtk_widget_set_visible(GTK_WIDGET(state.label),
                         !label.empty() && !get_bool(node.props, "label-hidden", false));
  gtk_accessible_update_property(GTK_ACCESSIBLE(toggle), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 label.c_str(), -1);
  nodes::describe(toggle, node.props);
  // Setting the property runs the notify handler at once, so the flag has to enclose this call.
  node.syncing = true;
  gtk_switch_set_active(GTK_SWITCH(toggle), get_bool(node.props, "checked", false));
  node.syncing = false;
  style::press_cursor(toggle, node.enabled, false);
  nodes::apply_style(node, std::nullopt);
}

std::optional<std::string> switch_act(Act& act, std::string_view action, const json::Object& args,
                                      bool& handled) {
  if (!press(action, args, {GDK_KEY_Return, GDK_KEY_KP_Enter})) return std::nullopt;
  if (auto refused = refuse_disabled(act, handled)) return refused;
  handled = true;
  auto* toggle = act.node->inner.get();
  after_paint(act);
  // The action does not send a real key press, so the rule of the key handler is applied again:
  // Enter goes to a default button when there is one. A click skips this and switches directly.
  if (action == "key" && enter_presses_default(toggle)) return std::nullopt;
  gtk_switch_set_active(GTK_SWITCH(toggle), !gtk_switch_get_active(GTK_SWITCH(toggle)));
  return std::nullopt;
}

}  // namespace

const nodes::Kind checkbox_kind{
    .name = "checkbox",
    .role = "checkbox",
    .name_prop = "label",
    .create = checkbox_create,
    .update = checkbox_update,
    .agent_state = checked_state,
    .act = checkbox_act,
};

const nodes::Kind radio_group_kind{
    .name = "radio-group",
    .role = "radiogroup",
    .name_prop = "label",
    .create = radio_group_create,
    .update = radio_group_update,
    .destroy = radio_group_destroy,
    .agent_state = radio_group_state,
    .agent_entry = radio_group_entry,
    .entry_role = "radio",
    .act = radio_group_act,
};

const nodes::Kind switch_kind{
    .name = "switch",
    .role = "switch",
    .name_prop = "label",
    .create = switch_create,
    .update = switch_update,
    .agent_state = checked_state,
    .act = switch_act,
};

}  // namespace ravu::native::kinds
