#include <format>
#include <string>

#include "ravu/core/ui/native_view.hpp"
#include "ravu/native/linux/gtk/widget_type.hpp"
#include "ravu/native/linux/kinds/families.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/json.hpp"

// A "native" node shows a widget that the application builds itself, by the factory registered
// under the node's "kind". The widget is made once and kept for the node's life, so a remounted
// node shows the same widget in its state. Inside a scrolled window the widget is tamed: it takes
// pointer input only while it holds the focus, a first press only focuses it, a press elsewhere
// takes the focus away, and Control+Tab leaves it.
namespace ravu::native::kinds {
namespace {

using nodes::Node;

// The box around the application's widget.
struct NativeBox {
  GtkWidget* root = nullptr;      // While mapped inside a scrolled window.
  GtkWidget* child = nullptr;     // The application's widget, while the box hosts it.
  GtkGesture* outside = nullptr;  // The root's capture-phase press watch, owned by the root.
  bool child_targets = true;      // The widget's own can-target flag.
};

GType native_box_type();

NativeBox& box_of(GtkWidget* box) { return gtk::state_of<NativeBox>(box); }

GtkWidget* scroller_of(GtkWidget* box) {
  return gtk_widget_get_ancestor(box, GTK_TYPE_SCROLLED_WINDOW);
}

bool holds_focus(GtkWidget* widget) {
  auto* root = gtk_widget_get_root(widget);
  return root != nullptr && nodes::contains_focus(widget, gtk_root_get_focus(root));
}

void clear_focus_in(GtkWidget* widget) {
  if (holds_focus(widget)) gtk_root_set_focus(gtk_widget_get_root(widget), nullptr);
}

// Inside a scrolled window the widget takes pointer input only while the focus is in the box.
void tame(GtkWidget* box, bool focused) {
  auto& state = box_of(box);
  if (state.child == nullptr || scroller_of(box) == nullptr) return;
  gtk_widget_set_can_target(state.child, state.child_targets && focused);
}

gboolean (*plain_grab_focus)(GtkWidget*) = nullptr;
void (*plain_map)(GtkWidget*) = nullptr;
void (*plain_unmap)(GtkWidget*) = nullptr;

gboolean box_grab_focus(GtkWidget* box) {
  auto* first = gtk_widget_get_first_child(box);
  if (first == nullptr) return false;
  return gtk_widget_grab_focus(first) || gtk_widget_child_focus(first, GTK_DIR_TAB_FORWARD);
}

void outside_pressed(GtkGestureClick* gesture, int, double x, double y, GtkWidget* box) {
  auto* root = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture));
  auto* picked = gtk_widget_pick(root, x, y, GTK_PICK_DEFAULT);
  if (holds_focus(box) && (picked == nullptr || !gtk_widget_is_ancestor(picked, box))) {
    gtk_root_set_focus(GTK_ROOT(root), nullptr);
  }
}

void box_map(GtkWidget* box) {
  auto& state = box_of(box);
  if (state.child != nullptr && gtk_widget_get_parent(state.child) == nullptr) {
    gtk_box_append(GTK_BOX(box), state.child);
  }
  plain_map(box);
  if (scroller_of(box) == nullptr) return;
  state.root = GTK_WIDGET(gtk_widget_get_root(box));
  if (state.root != nullptr) {
    auto* click = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), 0);
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(click), GTK_PHASE_CAPTURE);
    g_signal_connect_object(click, "pressed", G_CALLBACK(outside_pressed), box, GConnectFlags{});
    gtk_widget_add_controller(state.root, GTK_EVENT_CONTROLLER(click));
    state.outside = click;
  }
  tame(box, holds_focus(box));
}

void box_unmap(GtkWidget* box) {
  auto& state = box_of(box);
  if (state.root != nullptr && state.outside != nullptr) {
    gtk_widget_remove_controller(state.root, GTK_EVENT_CONTROLLER(state.outside));
  }
  state.root = nullptr;
  state.outside = nullptr;
  plain_unmap(box);
  if (scroller_of(box) != nullptr && state.child != nullptr &&
      gtk_widget_get_parent(state.child) == box) {
    clear_focus_in(box);
    gtk_box_remove(GTK_BOX(box), state.child);
    gtk_widget_set_can_target(state.child, state.child_targets);
  }
}

void native_box_class_init(GtkWidgetClass* widget_class) {
  auto* box_class = GTK_WIDGET_CLASS(g_type_class_peek(GTK_TYPE_BOX));
  plain_grab_focus = box_class->grab_focus;
  plain_map = box_class->map;
  plain_unmap = box_class->unmap;
  widget_class->grab_focus = box_grab_focus;
  widget_class->map = box_map;
  widget_class->unmap = box_unmap;
}

GType native_box_type() {
  return gtk::widget_type<NativeBox>("RavuUiNativeBox", GTK_TYPE_BOX, &native_box_class_init);
}

// A first press on the unfocused widget inside a scrolled window only focuses it.
void box_pressed(GtkGestureClick* gesture, int, double, double, GtkWidget* box) {
  if (scroller_of(box) == nullptr || holds_focus(box)) return;
  if (box_grab_focus(box)) gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
}

gboolean box_key(GtkEventControllerKey*, guint keyval, guint, GdkModifierType modifiers,
                 GtkWidget* box) {
  auto* scroller = scroller_of(box);
  if (scroller == nullptr) return false;
  auto held = modifiers & gtk_accelerator_get_default_mod_mask();
  bool tab = keyval == GDK_KEY_Tab || keyval == GDK_KEY_ISO_Left_Tab;
  bool shift = (held & GDK_SHIFT_MASK) != 0;
  if (!tab || (held & ~GDK_SHIFT_MASK) != GDK_CONTROL_MASK) return false;
  g_signal_emit_by_name(scroller, "move-focus-out",
                        shift ? GTK_DIR_TAB_BACKWARD : GTK_DIR_TAB_FORWARD);
  return true;
}

GtkWidget* native_box_new() {
  auto* box = GTK_WIDGET(g_object_new(native_box_type(), "orientation", GTK_ORIENTATION_VERTICAL,
                                      "focusable", TRUE, nullptr));
  auto* focus = gtk_event_controller_focus_new();
  g_signal_connect_object(
      focus, "notify::contains-focus",
      G_CALLBACK(+[](GtkEventControllerFocus* controller, GParamSpec*, GtkWidget* self) {
        // The root names its new focus only after telling the controllers.
        tame(self, gtk_event_controller_focus_contains_focus(controller));
      }),
      box, GConnectFlags{});
  gtk_widget_add_controller(box, focus);
  auto* click = gtk_gesture_click_new();
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(click), GTK_PHASE_CAPTURE);
  g_signal_connect_object(click, "pressed", G_CALLBACK(box_pressed), box, GConnectFlags{});
  gtk_widget_add_controller(box, GTK_EVENT_CONTROLLER(click));
  auto* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect_object(keys, "key-pressed", G_CALLBACK(box_key), box, GConnectFlags{});
  gtk_widget_add_controller(box, keys);
  return box;
}

// The application's widget, kept from the first create until the node is freed.
struct NativeWidget : nodes::KindState {
  gtk::Ref<GtkWidget> widget;
};

bool native_create(Node& node) {
  auto& kept = node.kept_as<NativeWidget>();
  if (!kept.widget) {
    std::string kind(nodes::get_string(node.props, "kind").value_or(""));
    std::string id = node.static_id.value_or(std::to_string(node.id));
    auto* made = static_cast<GtkWidget*>(
        ravu_ui_create_native_view(kind.c_str(), node.window->window_id, node.window->label.c_str(),
                                   id.c_str(), node.row_key ? node.row_key->c_str() : nullptr));
    if (made == nullptr) return false;
    kept.widget = gtk::Ref<GtkWidget>::share(made);
    if (gtk_widget_get_parent(made) != nullptr) {
      g_warning("[ravu] native view %s must be unparented", id.c_str());
      return false;
    }
  }
  auto* widget = kept.widget.get();
  if (gtk_widget_get_parent(widget) != nullptr) return false;
  auto* box = native_box_new();
  node.outer = gtk::Ref<GtkWidget>::share(box);
  node.inner = node.outer;
  gtk_widget_set_hexpand(widget, true);
  gtk_widget_set_vexpand(widget, true);
  gtk_widget_set_halign(widget, GTK_ALIGN_FILL);
  gtk_widget_set_valign(widget, GTK_ALIGN_FILL);
  auto& state = box_of(box);
  state.child = widget;
  state.child_targets = gtk_widget_get_can_target(widget);
  gtk_box_append(GTK_BOX(box), widget);
  return true;
}

void native_destroy(Node& node) {
  auto* kept = static_cast<NativeWidget*>(node.kept.get());
  auto* widget = kept != nullptr ? kept->widget.get() : nullptr;
  if (widget != nullptr) clear_focus_in(widget);
  if (!node.outer) return;
  auto* box = node.outer.get();
  gtk_widget_set_visible(box, false);
  box_of(box).child = nullptr;
  if (widget != nullptr && gtk_widget_get_parent(widget) == box) {
    gtk_box_remove(GTK_BOX(box), widget);
    gtk_widget_set_can_target(widget, box_of(box).child_targets);
  }
}

void native_free(Node& node) { node.kept.reset(); }

}  // namespace

const nodes::Kind native_kind{
    .name = "native",
    .role = "generic",
    .create = native_create,
    .destroy = native_destroy,
    .free = native_free,
};

}  // namespace ravu::native::kinds
