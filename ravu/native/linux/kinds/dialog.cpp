#include "ravu/native/linux/kinds/dialog.hpp"

#include <algorithm>
#include <cmath>
#include <format>
#include <string>

#include <adwaita.h>

#include "ravu/native/linux/gtk/compat.hpp"
#include "ravu/native/linux/kinds/button_variant.hpp"
#include "ravu/native/linux/kinds/families.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/key_hold.hpp"
#include "ravu/native/linux/nodes/layout.hpp"
#include "ravu/native/linux/style/queries.hpp"

// A dialog: a heading, a message, the node's children, and cancel and confirm buttons. It never
// closes itself: "open" queues it in its window, which presents one queued dialog at a time, and
// its close attempts are reported as "cancel".
namespace ravu::native::kinds {
namespace {

using nodes::get_bool;
using nodes::get_string;
using nodes::Node;

constexpr const char* kConfirmKey = "ravu-dialog-confirm";

// The dialog's own widgets, all owned by the dialog's tree, and its handlers.
struct DialogState : nodes::KindState {
  GtkWidget* main = nullptr;
  GtkWidget* header = nullptr;
  GtkWidget* icon_tile = nullptr;  // Only when "icon" was given at creation.
  GtkWidget* text_column = nullptr;
  GtkWidget* heading = nullptr;
  GtkWidget* message = nullptr;
  GtkWidget* actions = nullptr;
  GtkWidget* cancel = nullptr;
  GtkWidget* confirm = nullptr;
  std::vector<gtk::Connection> signals;
  // Answered from the keyboard: the keys typed after it wait for the answer, which may open a
  // dialog whose field takes them, as they do after a button of the window.
  std::uint64_t key_hold = 0;
  gtk::Source settle;  // Places the focus once the toolkit has placed its own.
  gtk::Connection after_paint;
  int fitted_height = -1;  // The content height last given to the dialog while shown.
};

using style::rounded_metric;

AdwDialog* dialog_of(const Node& node) { return ADW_DIALOG(node.inner.get()); }

// Moves the widget into the box after `sibling` (null: first) unless it stands there already.
void move_into(GtkWidget* widget, GtkWidget* box, GtkWidget* sibling) {
  if (gtk_widget_get_parent(widget) == box) {
    gtk_box_reorder_child_after(GTK_BOX(box), widget, sibling);
    return;
  }
  g_object_ref(widget);
  if (auto* parent = gtk_widget_get_parent(widget)) gtk_box_remove(GTK_BOX(parent), widget);
  gtk_box_insert_child_after(GTK_BOX(box), widget, sibling);
  g_object_unref(widget);
}

GtkWidget* new_button(const char* label) {
  auto* button = gtk_button_new_with_label(label);
  gtk_widget_add_css_class(button, "ravu-control");
  gtk_widget_add_css_class(button, "ravu-button");
  return button;
}

bool interactive(const Node& node) { return get_bool(node.props, "interactive", true); }

// The key hold that a press from the keyboard started, which the press's answer ends.
std::optional<std::uint64_t> answer_hold(Node& node) {
  auto hold = std::exchange(node.state_as<DialogState>().key_hold, 0);
  return hold != 0 ? std::optional(hold) : std::nullopt;
}

// Once the dialog is on screen and the toolkit has placed the focus, the keyboard is inside it, on
// the control it last had or on its default button: a dialog shown a second time is otherwise left
// with no focus at all, and its keys, Escape among them, reach nothing. The sheet that the toolkit
// wraps around the content is no stop of its own, since a screen reader finds no name on it.
void settle_focus(Node& node) {
  auto& state = node.state_as<DialogState>();
  auto* dialog = dialog_of(node);
  for (auto* at = gtk_widget_get_parent(state.main); at != nullptr && at != GTK_WIDGET(dialog);
       at = gtk_widget_get_parent(at)) {
    gtk_widget_set_focusable(at, false);
  }
  auto* root = gtk_widget_get_root(GTK_WIDGET(dialog));
  bool shown = root != nullptr && gtk_widget_get_mapped(state.main) &&
               node.window->presented_dialog == &node;
  auto* focus = shown ? gtk_root_get_focus(root) : nullptr;
  if (shown && (focus == nullptr || !gtk_widget_is_ancestor(focus, state.main))) {
    auto* kept = adw_dialog_get_focus(dialog);
    if (kept == nullptr || !gtk_widget_is_ancestor(kept, state.main) ||
        !gtk_widget_grab_focus(kept)) {
      auto* default_widget = adw_dialog_get_default_widget(dialog);
      if (default_widget == nullptr || !gtk_widget_grab_focus(default_widget)) {
        gtk_widget_child_focus(state.main, GTK_DIR_TAB_FORWARD);
      }
    }
  }
  nodes::focus_settled(*node.window);
}

void fit_height(DialogState& state, AdwDialog* dialog) {
  // Measured for the width it has with its padding, as the toolkit measures: for its content width
  // alone, its wrapped lines would come out taller and leave room under the buttons.
  graphene_rect_t bounds;
  if (!gtk_widget_compute_bounds(state.main, state.main, &bounds)) return;
  const int width = static_cast<int>(std::lround(bounds.size.width));
  if (width <= 0) return;
  int natural = 0;
  gtk_widget_measure(state.main, GTK_ORIENTATION_VERTICAL, width, nullptr, &natural, nullptr,
                     nullptr);
  if (natural == state.fitted_height) return;
  state.fitted_height = natural;
  adw_dialog_set_content_height(dialog, natural);
}

bool dialog_create(Node& node) {
  auto dialog = gtk::Ref<GtkWidget>::share(GTK_WIDGET(adw_dialog_new()));
  adw_dialog_set_can_close(ADW_DIALOG(dialog.get()), false);
  gtk_widget_add_css_class(dialog.get(), "ravu-native-root");

  auto& state = node.state_as<DialogState>();
  int gap = rounded_metric("dialog.gap");
  state.main = nodes::accessible_box_new(node, GTK_ORIENTATION_VERTICAL, gap);
  gtk_widget_add_css_class(state.main, "ravu-dialog");
  state.heading = gtk_label_new(nullptr);
  gtk_label_set_wrap(GTK_LABEL(state.heading), true);
  gtk_widget_add_css_class(state.heading, "ravu-type-heading");
  state.message = gtk_label_new(nullptr);
  gtk_label_set_wrap(GTK_LABEL(state.message), true);
  gtk_widget_add_css_class(state.message, "ravu-type-small");
  auto* container = gtk_box_new(GTK_ORIENTATION_VERTICAL, gap);
  state.actions = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, rounded_metric("dialog.actions-gap"));
  state.cancel = new_button("Cancel");
  state.confirm = new_button("Confirm");

  state.header = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  if (nodes::member(node.props, "icon") != nullptr) {
    state.icon_tile = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_add_css_class(state.icon_tile, "ravu-dialog-icon");
    gtk_widget_set_hexpand(state.icon_tile, false);
    gtk_box_append(GTK_BOX(state.header), state.icon_tile);
  }
  state.text_column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_append(GTK_BOX(state.text_column), state.heading);
  gtk_box_append(GTK_BOX(state.header), state.text_column);

  gtk_box_append(GTK_BOX(state.main), state.header);
  gtk_box_append(GTK_BOX(state.main), state.message);
  gtk_box_append(GTK_BOX(state.main), container);
  gtk_box_append(GTK_BOX(state.main), state.actions);
  gtk_box_append(GTK_BOX(state.actions), state.cancel);
  gtk_box_append(GTK_BOX(state.actions), state.confirm);
  adw_dialog_set_child(ADW_DIALOG(dialog.get()), state.main);
  g_object_set_data(G_OBJECT(dialog.get()), kConfirmKey, state.confirm);
  gtk_widget_set_visible(state.confirm, nodes::emits(node, "confirm"));

  for (auto* button : {state.cancel, state.confirm}) {
    state.signals.push_back(gtk::Connection::connect(
        button, "activate", [record = nodes::EventRecord::of(node)](GtkButton*) {
          auto alive = record.node.lock();
          if (!alive || alive->window == nullptr || !interactive(*alive)) return;
          auto& held = alive->state_as<DialogState>();
          if (held.key_hold == 0) held.key_hold = nodes::hold_keys(*alive->window);
        }));
  }
  state.signals.push_back(gtk::Connection::connect(
      state.cancel, "clicked", [record = nodes::EventRecord::of(node)](GtkButton*) {
        auto alive = record.node.lock();
        auto hold = alive ? answer_hold(*alive) : std::nullopt;
        if (alive && interactive(*alive)) nodes::emit(record, "cancel", {}, {}, hold);
      }));
  state.signals.push_back(gtk::Connection::connect(
      state.confirm, "clicked", [record = nodes::EventRecord::of(node)](GtkButton*) {
        auto alive = record.node.lock();
        auto hold = alive ? answer_hold(*alive) : std::nullopt;
        if (alive && interactive(*alive) && get_bool(alive->props, "confirm-enabled", true))
          nodes::emit(record, "confirm", {}, {}, hold);
      }));
  state.signals.push_back(gtk::Connection::connect(
      state.main, "map", [record = nodes::EventRecord::of(node)](GtkWidget*) {
        auto alive = record.node.lock();
        if (!alive || alive->window == nullptr || alive->window->presented_dialog != alive.get())
          return;
        alive->state_as<DialogState>().settle =
            gtk::Source::idle(G_PRIORITY_DEFAULT_IDLE, [record] {
              if (auto shown = record.node.lock(); shown && shown->window != nullptr)
                settle_focus(*shown);
            });
      }));
  // The dialog keeps the largest height its content had, so after each frame it is given the
  // height its content has now: a line that goes takes its room with it.
  state.signals.push_back(gtk::Connection::connect(
      state.main, "map", [&state, dialog = ADW_DIALOG(dialog.get())](GtkWidget* main) {
        state.fitted_height = -1;
        state.after_paint = gtk::Connection::connect(
            gtk_widget_get_frame_clock(main), "after-paint",
            [&state, dialog](GdkFrameClock*) { fit_height(state, dialog); });
      }));
  state.signals.push_back(gtk::Connection::connect(
      state.main, "unmap", [&state, dialog = ADW_DIALOG(dialog.get())](GtkWidget*) {
        state.after_paint.disconnect();
        adw_dialog_set_content_height(dialog, -1);
      }));
  // Escape on the dialog's own controls is Escape in the dialog: a dialog that takes Escape as
  // its fields do ("escape") hears it so from its buttons and switches too, not as a cancel.
  state.signals.push_back(gtk::Connection::connect(
      dialog.get(), "close-attempt", [record = nodes::EventRecord::of(node)](AdwDialog*) {
        auto alive = record.node.lock();
        if (!alive || !interactive(*alive)) return;
        nodes::emit(record, nodes::emits(*alive, "escape") ? "escape" : "cancel");
      }));

  node.container = gtk::Ref<GtkWidget>::share(container);
  node.outer = dialog;
  node.inner = std::move(dialog);
  return true;
}

// The message under the heading in a custom design; centred under the header row otherwise.
void lay_out_text(DialogState& state, bool custom) {
  if (custom) {
    move_into(state.message, state.text_column, state.heading);
  } else {
    move_into(state.message, state.main, state.header);
  }
  gtk_widget_set_hexpand(state.header, custom);
  gtk_widget_set_halign(state.header, custom ? GTK_ALIGN_FILL : GTK_ALIGN_CENTER);
  gtk_widget_set_hexpand(state.text_column, custom);
  gtk_box_set_spacing(GTK_BOX(state.text_column), custom ? rounded_metric("gap.tight") : 0);
  float x = custom ? 0.0f : 0.5f;
  gtk_label_set_xalign(GTK_LABEL(state.heading), x);
  gtk_label_set_xalign(GTK_LABEL(state.message), x);
  gtk_label_set_justify(GTK_LABEL(state.heading), custom ? GTK_JUSTIFY_LEFT : GTK_JUSTIFY_CENTER);
  gtk_label_set_justify(GTK_LABEL(state.message), custom ? GTK_JUSTIFY_LEFT : GTK_JUSTIFY_CENTER);
  if (state.icon_tile != nullptr)
    gtk_widget_set_valign(state.icon_tile, custom ? GTK_ALIGN_START : GTK_ALIGN_CENTER);
  nodes::set_class(state.message, "ravu-secondary", !custom);
  nodes::set_class(state.message, "ravu-tone-muted", custom);
}

// The glyph of the icon font under a custom design or for an icon without a themed name; the
// themed icon otherwise. Null for no icon at all.
GtkWidget* icon_widget(const nodes::IconStrings& icon, bool custom) {
  if (!custom && icon.platform) {
    return GTK_WIDGET(g_object_new(GTK_TYPE_IMAGE, "icon-name", icon.platform->c_str(),
                                   "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr));
  }
  return icon.glyph.empty() ? nullptr : nodes::glyph_label(icon.glyph);
}

void update_confirm_content(Node& node, const DialogState& state, bool custom) {
  std::string label(get_string(node.props, "confirm-label").value_or("Confirm"));
  auto icon = nodes::icon_strings(nodes::icon_value(node, "confirm-icon"));
  if (!custom && icon.platform) {
    auto* content = adw_button_content_new();
    adw_button_content_set_label(ADW_BUTTON_CONTENT(content), label.c_str());
    adw_button_content_set_icon_name(ADW_BUTTON_CONTENT(content), icon.platform->c_str());
    gtk_button_set_child(GTK_BUTTON(state.confirm), content);
    return;
  }
  auto* face = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, custom ? 0 : rounded_metric("control.gap"));
  gtk_widget_add_css_class(face, "ravu-face");
  gtk_widget_set_halign(face, GTK_ALIGN_CENTER);
  if (auto* glyph = icon_widget(icon, true)) gtk_box_append(GTK_BOX(face), glyph);
  auto* text = gtk_label_new(label.c_str());
  gtk_box_append(GTK_BOX(face), text);
  gtk_button_set_child(GTK_BUTTON(state.confirm), face);
  // The button was named by the label it was made with, which this face replaces.
  gtk_accessible_update_relation(GTK_ACCESSIBLE(state.confirm), GTK_ACCESSIBLE_RELATION_LABELLED_BY,
                                 text, nullptr, -1);
}

// Puts the variant's class on the button and its typography role ("body" by default).
void style_button(GtkWidget* button, std::string_view variant) {
  auto* component = style::component("button", variant);
  set_button_variant(button, component ? std::optional(variant) : std::nullopt);
  auto type = component ? component->as_object().if_contains("type") : nullptr;
  auto* role = type ? type->if_string() : nullptr;
  nodes::set_type_class(button, role ? std::string_view(*role) : std::string_view("body"));
}

void update_icon_tile(Node& node, const DialogState& state, bool custom, bool danger) {
  auto* tile = state.icon_tile;
  while (auto* child = gtk_widget_get_first_child(tile)) gtk_box_remove(GTK_BOX(tile), child);
  auto icon = nodes::icon_strings(nodes::icon_value(node, "icon"));
  if (auto* child = icon_widget(icon, custom)) {
    gtk_widget_set_hexpand(child, true);
    gtk_widget_set_halign(child, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(child, GTK_ALIGN_CENTER);
    gtk_box_append(GTK_BOX(tile), child);
  }
  int size = rounded_metric("tile.size");
  gtk_widget_set_size_request(tile, size, size);
  nodes::set_class(tile, "ravu-danger-tone", danger);
  gtk_box_set_spacing(GTK_BOX(state.header), rounded_metric("gap.control"));
}

void update_queue(Node& node) {
  auto& queue = node.window->dialog_queue;
  auto queued = std::ranges::find(queue, &node);
  bool open = get_bool(node.props, "open", false);
  if (open && queued == queue.end()) queue.push_back(&node);
  if (!open && queued != queue.end()) queue.erase(queued);
}

void dialog_update(Node& node) {
  auto& state = node.state_as<DialogState>();
  auto* dialog = dialog_of(node);
  bool custom = style::custom_design();
  std::string title(get_string(node.props, "title").value_or(""));
  std::string message(get_string(node.props, "message").value_or(""));
  adw_dialog_set_title(dialog, title.c_str());
  gtk_label_set_text(GTK_LABEL(state.heading), title.c_str());
  gtk_label_set_text(GTK_LABEL(state.message), message.c_str());
  gtk_widget_set_visible(state.message, !message.empty());
  lay_out_text(state, custom);

  update_confirm_content(node, state, custom);
  gtk_button_set_label(
      GTK_BUTTON(state.cancel),
      std::string(get_string(node.props, "cancel-label").value_or("Cancel")).c_str());

  // An empty child area would only add a second gap above the buttons.
  gtk_widget_set_visible(node.container.get(),
                         gtk_widget_get_first_child(node.container.get()) != nullptr);

  bool can_act = interactive(node);
  bool can_confirm = can_act && get_bool(node.props, "confirm-enabled", true);
  gtk_widget_set_sensitive(node.container.get(), can_act);
  gtk_widget_set_sensitive(state.cancel, can_act);
  gtk_widget_set_sensitive(state.confirm, can_confirm);
  style::press_cursor(state.cancel, can_act, false);
  style::press_cursor(state.confirm, can_confirm, false);

  bool danger = style::prop_is(node.props, "confirm-tone", "danger");
  bool confirms = nodes::emits(node, "confirm");
  nodes::set_class(state.confirm, "suggested-action", !danger);
  nodes::set_class(state.confirm, "ravu-primary", !danger);
  nodes::set_class(state.confirm, "destructive-action", danger);
  nodes::set_class(state.confirm, "ravu-danger", danger);
  // Enter must never confirm a destructive action: it goes to cancel instead.
  GtkWidget* default_widget = !confirms ? nullptr : danger ? state.cancel : state.confirm;
  adw_dialog_set_default_widget(dialog, default_widget);
  // A dialog opens with the focus on its default button, so Enter answers what that button says.
  // One still in the window, on its way out, would take the window's focus with it: a restyle
  // just after it closed would pull the keys back from where its answer put them.
  if (default_widget != nullptr && node.window->presented_dialog != &node &&
      gtk_widget_get_root(GTK_WIDGET(dialog)) == nullptr) {
    adw_dialog_set_focus(dialog, default_widget);
  }
  // A dialog presented as a sheet moves the focus into its content once the sheet is open; the
  // default button is then the first to take it, whichever button comes first.
  nodes::set_focus_first(state.main, default_widget, nullptr);
  style_button(state.cancel, "default");
  style_button(state.confirm, danger ? "danger" : "primary");

  if (state.icon_tile != nullptr) update_icon_tile(node, state, custom, danger);

  auto* surface = style::component("surface", "dialog");
  double gap =
      surface ? style::component_metric(surface, "", "gap") : style::metric("dialog.gap", 0);
  gtk_box_set_spacing(GTK_BOX(state.main), static_cast<int>(std::lround(gap)));
  gtk_box_set_spacing(GTK_BOX(state.actions), rounded_metric("dialog.actions-gap"));
  gtk_box_set_homogeneous(GTK_BOX(state.actions), !custom);
  gtk_widget_set_halign(state.actions, custom ? GTK_ALIGN_END : GTK_ALIGN_FILL);
  gtk_widget_set_hexpand(state.cancel, !custom);
  gtk_widget_set_hexpand(state.confirm, !custom);

  // A dialog may name a width metric of its own; it still narrows to fit a small window.
  auto width = get_string(node.props, "width");
  adw_dialog_set_content_width(
      dialog, rounded_metric(width ? std::format("width.{}", *width) : "dialog.width"));
  style::apply_design_classes(GTK_WIDGET(dialog));
  nodes::apply_style(node, std::nullopt);
  update_queue(node);
}

void dialog_destroy(Node& node) {
  auto& ui = *node.window;
  std::erase(ui.dialog_queue, &node);
  // The window would force-close it after the batch, but by then the node may be gone.
  if (ui.presented_dialog == &node) {
    ui.presented_dialog = nullptr;
    if (node.inner) adw_dialog_force_close(dialog_of(node));
  }
  node.state.reset();
}

GtkWidget* dialog_agent_widget(Node& node) {
  return node.inner ? adw_dialog_get_child(dialog_of(node)) : nullptr;
}

GtkWidget* dialog_agent_entry(Node& node, int index, std::string& name, std::string& label,
                              std::string& role) {
  auto* state = node.state_if<DialogState>();
  if (state == nullptr || index < 0 || index > 1) return nullptr;
  bool confirm = index == 1;
  auto* button = confirm ? state->confirm : state->cancel;
  if (!gtk_widget_get_visible(button)) return nullptr;
  name = confirm ? "confirm" : "cancel";
  label = get_string(node.props, confirm ? "confirm-label" : "cancel-label")
              .value_or(confirm ? "Confirm" : "Cancel");
  role = "button";
  return button;
}

// How an agent names the focused widget of a dialog: one of its buttons, the accessible id of
// the child node holding it, or "control".
std::string focused_name(const nodes::Act& act, const DialogState& state, GtkWidget* focus) {
  if (focus == state.cancel) return std::format("'{}/cancel'", act.ref);
  if (focus == state.confirm) return std::format("'{}/confirm'", act.ref);
  for (auto* at = focus; at != nullptr && at != state.main; at = gtk_widget_get_parent(at)) {
    auto id = gtk::accessible_id(at);
    if (!id.empty()) return std::format("'{}'", id);
  }
  return "control";
}

std::optional<std::string> dialog_act(nodes::Act& act, std::string_view action,
                                      const nodes::json::Object& args, bool& handled) {
  if (act.entry || action != "key") return nodes::activate_act(act, action, args, handled);
  auto& node = *act.node;
  auto* state = node.state_if<DialogState>();
  auto key = get_string(args, "key");
  if (state == nullptr || !key) return std::nullopt;
  auto* dialog = dialog_of(node);
  if (*key == "Escape") {
    handled = true;
    adw_dialog_close(dialog);
    return std::nullopt;
  }
  auto* default_widget = adw_dialog_get_default_widget(dialog);
  if (*key != "Enter" || default_widget == nullptr) return std::nullopt;
  handled = true;
  std::string_view which = default_widget == state->confirm ? "confirm" : "cancel";
  if (!gtk_widget_is_sensitive(default_widget))
    return std::format("ref '{}' has its {} disabled", act.ref, which);
  auto* focus = adw_dialog_get_focus(dialog);
  if (focus != nullptr && focus != default_widget && gtk_widget_get_receives_default(focus)) {
    return std::format("ref '{}' gives Enter to its focused {}, not its {}", act.ref,
                       focused_name(act, *state, focus), which);
  }
  nodes::act_after(act, default_widget, "clicked");
  // A button off screen ignores activation, which would leave the act unanswered.
  if (gtk_widget_get_realized(default_widget)) {
    gtk_widget_activate(default_widget);
  } else {
    g_signal_emit_by_name(default_widget, "clicked");
  }
  return std::nullopt;
}

}  // namespace

GtkWidget* default_around(GtkWidget* widget) {
  if (auto* dialog = gtk_widget_get_ancestor(widget, ADW_TYPE_DIALOG)) {
    return adw_dialog_get_default_widget(ADW_DIALOG(dialog));
  }
  auto* root = gtk_widget_get_root(widget);
  return GTK_IS_WINDOW(root) ? gtk_window_get_default_widget(GTK_WINDOW(root)) : nullptr;
}

GtkWidget* dialog_confirm_on_enter(GtkWidget* inside) {
  auto* dialog = gtk_widget_get_ancestor(inside, ADW_TYPE_DIALOG);
  if (dialog == nullptr) return nullptr;
  auto* confirm = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(dialog), kConfirmKey));
  bool confirms =
      confirm != nullptr && adw_dialog_get_default_widget(ADW_DIALOG(dialog)) == confirm;
  return confirms ? confirm : nullptr;
}

const nodes::Kind dialog_kind{
    .name = "dialog",
    .role = "dialog",
    .name_prop = "title",
    .create = dialog_create,
    .update = dialog_update,
    .destroy = dialog_destroy,
    .agent_widget = dialog_agent_widget,
    .agent_entry = dialog_agent_entry,
    .entry_role = "button",
    .act = dialog_act,
};

}  // namespace ravu::native::kinds
