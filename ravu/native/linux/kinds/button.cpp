#include "ravu/native/linux/kinds/button.hpp"

#include <cmath>
#include <format>
#include <memory>
#include <utility>

#include <adwaita.h>

#include "ravu/native/linux/kinds/avatar.hpp"
#include "ravu/native/linux/kinds/button_painter.hpp"
#include "ravu/native/linux/kinds/families.hpp"
#include "ravu/native/linux/kinds/frame.hpp"
#include "ravu/native/linux/kinds/icon.hpp"
#include "ravu/native/linux/kinds/side_tip.hpp"
#include "ravu/native/linux/kinds/spinner.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/key_hold.hpp"
#include "ravu/native/linux/nodes/layout.hpp"
#include "ravu/native/linux/style/queries.hpp"

// A push or toggle button whose face shows a text with an optional icon, an icon alone or the
// application's icon, with a busy spinner, a disclosure arrow, a face dot and a count badge.
namespace ravu::native::kinds {
namespace {

using nodes::get_bool;
using nodes::get_string;
using nodes::Node;

constexpr const char* kToneCategoryKey = "ravu-tone-category";

enum class FaceKind { text, icon_only, app_icon, avatar };

// A button node's widgets (owned by its outer widget) and its press handler.
struct ButtonState : nodes::KindState {
  GtkWidget* row = nullptr;  // The face row: spinner, face dot, face, disclosure arrow.
  GtkWidget* spinner = nullptr;
  GtkWidget* arrow = nullptr;
  ButtonFace face;                // Empty for the app icon and avatar faces.
  GtkWidget* app_icon = nullptr;  // The app icon face, else null.
  GtkWidget* avatar = nullptr;    // The avatar face, else null.
  gtk::Connection press;
  GtkWidget* frame = nullptr;  // The painter's frame around the button, else null.
  gtk::Connection state_flags;
  // Pressed from the keyboard: the keys typed after it wait for the press's answer, which may
  // move the focus (a field it shows), as they do after a shortcut.
  gtk::Connection activate;
  std::uint64_t key_hold = 0;
  gtk::Connection letters;  // Passes letters on when the button asks for it.
  // A worded face names its button by its label once the button is placed in a window: a
  // "spoken" name is put back over it then.
  gtk::Connection mapped;
  std::unique_ptr<SideTip> side_tip;  // The tooltip beside the button, when it stands there.
};

using style::rounded_metric;

// Whether the node has a "spoken" name; the button is then named by its label property alone.
bool speak(const Node& node, GtkWidget* button) {
  auto spoken = get_string(node.props, "spoken");
  if (!spoken || spoken->empty()) return false;
  gtk_accessible_reset_relation(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_RELATION_LABELLED_BY);
  return true;
}

FaceKind wanted_face(const Node& node) {
  auto presentation = get_string(node.props, "presentation");
  if (!presentation) return FaceKind::text;
  if (*presentation == "app-icon") return FaceKind::app_icon;
  if (*presentation == "avatar") return FaceKind::avatar;
  if (*presentation == "icon" && nodes::icon_value(node, "icon") != nullptr) {
    return FaceKind::icon_only;
  }
  return FaceKind::text;
}

FaceKind current_face(const ButtonState& state) {
  if (state.app_icon != nullptr) return FaceKind::app_icon;
  if (state.avatar != nullptr) return FaceKind::avatar;
  return state.face.text_label != nullptr ? FaceKind::text : FaceKind::icon_only;
}

GtkWidget* face_widget(const ButtonState& state) {
  if (state.app_icon != nullptr) return state.app_icon;
  return state.avatar != nullptr ? state.avatar : GTK_WIDGET(state.face.stack);
}

// Replaces the face in the row, keeping its place between the spinner (or face dot) and arrow.
void build_face(Node& node, ButtonState& state, FaceKind kind) {
  auto* button = node.inner.get();
  GtkWidget* after = gtk_widget_get_last_child(state.row);
  if (auto* old = face_widget(state); old != nullptr) {
    after = gtk_widget_get_prev_sibling(old);
    gtk_box_remove(GTK_BOX(state.row), old);
  }
  state.face = {};
  state.app_icon = state.avatar = nullptr;
  gtk_widget_remove_css_class(button, "image-button");
  GtkWidget* made = nullptr;
  if (kind == FaceKind::app_icon) {
    made = state.app_icon = app_icon_image(node.window);
    gtk_widget_add_css_class(button, "image-button");
  } else if (kind == FaceKind::avatar) {
    made = state.avatar = avatar_face_new();
    gtk_widget_add_css_class(button, "image-button");
  } else {
    made =
        face_new(state.face, kind == FaceKind::icon_only, get_bool(node.props, "icon-end", false));
  }
  gtk_box_insert_child_after(GTK_BOX(state.row), made, after);
}

bool image_face(const ButtonState& state) {
  return state.app_icon != nullptr || state.avatar != nullptr ||
         (state.face.stack != nullptr && state.face.text_label == nullptr);
}

bool in_bar_slot(const Node& node) {
  for (const auto* at = node.parent; at != nullptr; at = at->parent) {
    const auto& kind = at->kind_name;
    if (kind == "start" || kind == "center" || kind == "end" || kind == "bottom") return true;
  }
  return false;
}

void on_clicked(const nodes::EventRecord& record, GtkWidget* button) {
  auto node = record.node.lock();
  if (!node) return;
  if (auto copy = get_string(node->props, "copy-text")) {
    gdk_clipboard_set_text(gtk_widget_get_clipboard(button), std::string(*copy).c_str());
  }
  auto hold = std::exchange(node->state_as<ButtonState>().key_hold, 0);
  if (!nodes::emits(*node, "press")) return;
  // A click may open a window or move the focus as a key does: what is typed right after it waits
  // for the press to be answered, and goes where the answer puts it.
  if (hold == 0 && node->window != nullptr) hold = nodes::hold_keys(*node->window);
  nodes::emit(record, "press", std::nullopt, std::nullopt,
              hold != 0 ? std::optional<std::uint64_t>(hold) : std::nullopt);
}

void on_toggled(const nodes::EventRecord& record, GtkToggleButton* button) {
  auto node = record.node.lock();
  if (!node || node->syncing) return;
  nodes::emit_echo(record, "press", nodes::json::Value(gtk_toggle_button_get_active(button) != 0),
                   false);
}

// Whether the widget takes typed text.
bool takes_text(GtkWidget* widget) {
  return GTK_IS_EDITABLE(widget) ||
         (GTK_IS_TEXT_VIEW(widget) && gtk_text_view_get_editable(GTK_TEXT_VIEW(widget)));
}

// Whether a field that takes text holds none yet.
bool holds_no_text(GtkWidget* field) {
  if (GTK_IS_EDITABLE(field)) return *gtk_editable_get_text(GTK_EDITABLE(field)) == '\0';
  return gtk_text_buffer_get_char_count(gtk_text_view_get_buffer(GTK_TEXT_VIEW(field))) == 0;
}

// A button with "typing": "onward" stands among fields, where a person may come to it with Tab
// meaning the next field: a letter typed on it goes on, as typed, to the next control of the Tab
// order that takes text, and so do the keys after it. Only into a field that holds nothing yet:
// letters joining words already written there would change them unseen, so then the button keeps
// the focus and the keys, as any button does. Space and Enter still press it. True when the key
// has gone on.
bool pass_letter_on(Node& node, GtkEventControllerKey* keys, guint key, GdkModifierType modifiers) {
  constexpr auto kCommands = GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK | GDK_META_MASK;
  if (get_string(node.props, "typing") != "onward" || (modifiers & kCommands) != 0 ||
      !g_unichar_isgraph(gdk_keyval_to_unicode(key))) {
    return false;
  }
  auto* button = node.inner.get();
  auto* root = gtk_widget_get_root(button);
  if (root == nullptr) return false;
  // The window's Tab order, wrapping at its end, until a field or the button again.
  for (int step = 0; step < 256; ++step) {
    if (!gtk_widget_child_focus(GTK_WIDGET(root), GTK_DIR_TAB_FORWARD)) {
      gtk_root_set_focus(root, nullptr);
      if (!gtk_widget_child_focus(GTK_WIDGET(root), GTK_DIR_TAB_FORWARD)) break;
    }
    auto* focus = gtk_root_get_focus(root);
    if (focus == nullptr || focus == button) break;
    if (takes_text(focus)) {
      if (!holds_no_text(focus)) break;
      gtk_event_controller_key_forward(keys, focus);
      return true;
    }
  }
  gtk_widget_grab_focus(button);
  return false;
}

bool button_create(Node& node) {
  auto& state = node.state_as<ButtonState>();
  bool toggle = nodes::member(node.props, "pressed") != nullptr;
  auto* button = toggle ? gtk_toggle_button_new() : gtk_button_new();
  node.inner = gtk::Ref<GtkWidget>::share(button);
  state.row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_set_halign(state.row, GTK_ALIGN_CENTER);
  state.spinner = spinner_new();
  gtk_widget_set_visible(state.spinner, false);
  gtk_box_append(GTK_BOX(state.row), state.spinner);
  build_face(node, state, wanted_face(node));
  state.arrow = gtk_image_new_from_icon_name("pan-down-symbolic");
  gtk_box_append(GTK_BOX(state.row), state.arrow);
  gtk_button_set_child(GTK_BUTTON(button), face_with_dot(node, button, state.row, state.spinner));
  GtkWidget* placed = button;
  if (nodes::member(node.props, "emphasis") != nullptr ||
      nodes::member(node.props, "shimmer") != nullptr) {
    placed = state.frame = frame_new(button, 0, button_draw, kButtonCycle);
    state.state_flags = gtk::Connection::connect(
        button, "state-flags-changed", [frame = state.frame](GtkWidget* changed, GtkStateFlags) {
          button_frame_sync(frame, changed);
        });
  }
  node.outer = gtk::Ref<GtkWidget>::share(nodes::wrap_control(node, placed));
  gtk_widget_add_css_class(button, "ravu-control");
  auto record = nodes::EventRecord::of(node);
  if (toggle) {
    state.press = gtk::Connection::connect(
        button, "toggled", [record](GtkToggleButton* pressed) { on_toggled(record, pressed); });
  } else {
    state.press = gtk::Connection::connect(button, "clicked", [record](GtkButton* clicked) {
      on_clicked(record, GTK_WIDGET(clicked));
    });
    state.mapped = gtk::Connection::connect(button, "map", [record](GtkWidget* shown) {
      if (auto node = record.node.lock()) speak(*node, shown);
    });
    state.activate = gtk::Connection::connect(button, "activate", [record](GtkButton*) {
      auto pressed = record.node.lock();
      if (!pressed || pressed->window == nullptr || !nodes::emits(*pressed, "press")) return;
      auto& held = pressed->state_as<ButtonState>();
      if (held.key_hold == 0) held.key_hold = nodes::hold_keys(*pressed->window);
    });
  }
  auto* keys = gtk_event_controller_key_new();
  gtk_widget_add_controller(button, keys);
  state.letters = gtk::Connection::connect(keys, "key-pressed",
                                           [&node](GtkEventControllerKey* pressed, guint key, guint,
                                                   GdkModifierType modifiers) -> gboolean {
                                             return pass_letter_on(node, pressed, key, modifiers);
                                           });
  return true;
}

void button_update(Node& node) {
  auto& state = node.state_as<ButtonState>();
  auto* button = node.inner.get();
  gtk_widget_set_sensitive(node.outer.get(), node.enabled);
  std::string label(get_string(node.props, "label").value_or(""));
  bool busy = get_bool(node.props, "busy", false);

  auto wanted = wanted_face(node);
  if (wanted != current_face(state)) build_face(node, state, wanted);
  bool icon_only = wanted == FaceKind::icon_only;

  bool disclosure = state.face.text_label != nullptr && get_bool(node.props, "disclosure", false);
  gtk_widget_set_visible(state.spinner, busy);
  if (busy) spinner_sync(state.spinner);
  gtk_widget_set_visible(state.arrow, disclosure);
  bool dot_in_row = face_dot_update(node, button, state.row, state.spinner, icon_only);
  bool count_in_row = count_badge_update(node, button, state.row, icon_only);
  gtk_box_set_spacing(GTK_BOX(state.row), disclosure || dot_in_row || count_in_row || busy
                                              ? rounded_metric("control.gap")
                                              : 0);
  set_size_class(button, node.props);

  if (state.face.stack != nullptr) {
    face_update(state.face, button, label, busy ? nullptr : nodes::icon_value(node, "icon"));
  } else if (state.avatar != nullptr) {
    avatar_face_update(state.avatar, node.props,
                       get_string(node.props, "avatar-size").value_or("small"));
    gtk_widget_set_visible(state.avatar, !busy);
  } else {
    gtk_image_set_pixel_size(GTK_IMAGE(state.app_icon), rounded_metric("icon.small"));
    gtk_widget_set_visible(state.app_icon, !busy);
  }
  // A face that is no word, such as initials, or a word that says too little alone, such as a
  // row's "Approve", is read out by the button's "spoken" name, which then stands in for the
  // face's own label that the toolkit would name the button by.
  if (speak(node, button)) label = *get_string(node.props, "spoken");
  gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 label.c_str(), -1);
  nodes::describe(button, node.props);
  // A button that another stop stands for, such as a tile in a list row that the row's own
  // activation opens, is no stop of Tab; the pointer still presses it.
  gtk_widget_set_focusable(button, get_bool(node.props, "focusable", true));
  auto tooltip = get_string(node.props, "tooltip");
  if (!tooltip || tooltip->empty()) {
    tooltip =
        image_face(state) && !label.empty() ? std::optional<std::string_view>(label) : std::nullopt;
  }
  // A tooltip at the button's end side stands beside it rather than under it.
  if (tooltip && get_string(node.props, "tooltip-side") == "end") {
    nodes::set_tooltip(button, std::nullopt);
    if (state.side_tip) {
      state.side_tip->set_text(*tooltip);
    } else {
      state.side_tip = std::make_unique<SideTip>(button, *tooltip);
    }
  } else {
    state.side_tip.reset();
    nodes::set_tooltip(button, tooltip);
  }
  if (GTK_IS_TOGGLE_BUTTON(button)) {
    node.syncing = true;
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button), get_bool(node.props, "pressed", false));
    node.syncing = false;
  }

  auto role = button_recipe(node);
  bool hangs = state.face.text_label != nullptr && get_string(node.props, "style") &&
               !in_bar_slot(node) && gtk_widget_has_css_class(button, "flat");
  gtk_widget_set_halign(state.row, hangs ? GTK_ALIGN_START : GTK_ALIGN_CENTER);
  nodes::set_class(button, "ravu-hang", hangs);
  nodes::apply_style(node, role);

  auto* previous = static_cast<const char*>(g_object_get_data(G_OBJECT(button), kToneCategoryKey));
  if (previous != nullptr) gtk_widget_remove_css_class(button, previous);
  auto tone = get_string(node.props, "tone");
  if (tone && style::category_name(*tone)) {
    auto name = std::format("ravu-tone-category-{}", *tone);
    gtk_widget_add_css_class(button, name.c_str());
    g_object_set_data_full(G_OBJECT(button), kToneCategoryKey, g_strdup(name.c_str()), g_free);
  } else {
    g_object_set_data(G_OBJECT(button), kToneCategoryKey, nullptr);
  }
  nodes::set_class(button, "ravu-shimmer", get_bool(node.props, "shimmer", false));
  if (state.frame != nullptr) button_frame_sync(state.frame, button);
}

void button_state(Node& node, nodes::AgentState& out) {
  if (GTK_IS_TOGGLE_BUTTON(node.inner.get())) {
    out.pressed = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(node.inner.get())) != 0;
  }
}

GtkWidget* button_agent_entry(Node& node, int index, std::string& name, std::string& label,
                              std::string& role) {
  auto* badge =
      static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(node.inner.get()), "ravu-count"));
  if (index != 0 || badge == nullptr || !gtk_widget_get_visible(badge)) return nullptr;
  name = "count";
  label = get_string(node.props, "count").value_or("");
  role = "status";
  return badge;
}

}  // namespace

const nodes::Kind button_kind{
    .name = "button",
    .role = "button",
    .name_prop = "label",
    .create = button_create,
    .update = button_update,
    .agent_state = button_state,
    .agent_entry = button_agent_entry,
    .entry_role = "status",
    .act = nodes::activate_act,
};

}  // namespace ravu::native::kinds
