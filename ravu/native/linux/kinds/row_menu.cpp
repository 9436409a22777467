/*
 * Wraps a toggle button and a popover in one GTK widget that has the size of the toggle alone. The
 * toggle's active state drives the rest: row_menu_show brings the popover and the accessible state
 * in line with it, and the popover's "closed" signal turns the toggle off again. The toggle exists
 * from row_menu_new on, while the popover comes later, through row_menu_set_model or
 * row_menu_set_popover, so code that touches the popover allows for there being none.
 */
#include "ravu/native/linux/kinds/row_menu.hpp"

#include <utility>

#include "ravu/native/linux/gtk/widget_type.hpp"

namespace ravu::native::kinds {
namespace {

// Both children are the row menu's own; they go when it is disposed.
struct RowMenu {
  // Null before row_menu_new fills it and again during teardown, hence the checks in the layout
  // and focus functions.
  GtkWidget* toggle = nullptr;
  GtkWidget* popover = nullptr;

  ~RowMenu() {
    // The popover goes first, as its "closed" handler holds a plain pointer to the toggle. Each
    // field is cleared before the unparent, so a callback run by it finds null rather than a child
    // on its way out.
    if (popover != nullptr) gtk_widget_unparent(std::exchange(popover, nullptr));
    if (toggle != nullptr) gtk_widget_unparent(std::exchange(toggle, nullptr));
  }
};

GType row_menu_type();

RowMenu& row_menu_of(GtkWidget* widget) { return gtk::state_of<RowMenu>(widget); }

bool popover_shown(const RowMenu& menu) {
  return menu.popover != nullptr && gtk_widget_get_visible(menu.popover);
}

// The popover is left out of the size: it has a surface of its own, so opening it does not widen
// the row.
void row_menu_measure(GtkWidget* widget, GtkOrientation orientation, int for_size, int* minimum,
                      int* natural, int* minimum_baseline, int* natural_baseline) {
  *minimum = *natural = 0;
  if (auto* toggle = row_menu_of(widget).toggle) {
    gtk_widget_measure(toggle, orientation, for_size, minimum, natural, minimum_baseline,
                       natural_baseline);
  }
}

void row_menu_allocate(GtkWidget* widget, int width, int height, int baseline) {
  auto& menu = row_menu_of(widget);
  // The toggle fills the widget: given 120 by 34, it gets 120 by 34 at the origin, as a null
  // transform means no offset.
  if (menu.toggle != nullptr) gtk_widget_allocate(menu.toggle, width, height, baseline, nullptr);
  // An open menu follows its row menu when the row moves or resizes.
  if (menu.popover != nullptr) gtk_popover_present(GTK_POPOVER(menu.popover));
}

// Tab moves through the open menu's entries, else it reaches the toggle.
gboolean row_menu_focus(GtkWidget* widget, GtkDirectionType direction) {
  auto& menu = row_menu_of(widget);
  if (popover_shown(menu)) return gtk_widget_child_focus(menu.popover, direction);
  return menu.toggle != nullptr && gtk_widget_child_focus(menu.toggle, direction);
}

// The widget itself does not take focus, so a request for it is passed to the toggle.
gboolean row_menu_grab_focus(GtkWidget* widget) {
  auto* toggle = row_menu_of(widget).toggle;
  return toggle != nullptr && gtk_widget_grab_focus(toggle);
}

void row_menu_activate(GtkWidget* widget) {
  if (auto* toggle = row_menu_of(widget).toggle) gtk_widget_activate(toggle);
}

void row_menu_class_init(GtkWidgetClass* widget_class) {
  // The toolkit's own menu button has this CSS name, so theme rules for it apply here too.
  gtk_widget_class_set_css_name(widget_class, "menubutton");
  // Its toggle is the button that a screen reader reads; a button around it would be read too.
  gtk_widget_class_set_accessible_role(widget_class, GTK_ACCESSIBLE_ROLE_GENERIC);
  widget_class->measure = row_menu_measure;
  widget_class->size_allocate = row_menu_allocate;
  widget_class->focus = row_menu_focus;
  widget_class->grab_focus = row_menu_grab_focus;
  auto signal = g_signal_new_class_handler(
      "activate", G_TYPE_FROM_CLASS(widget_class),
      static_cast<GSignalFlags>(G_SIGNAL_RUN_FIRST | G_SIGNAL_ACTION),
      G_CALLBACK(row_menu_activate), nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
  // Without this, gtk_widget_activate on the row menu would find no signal to emit and return
  // FALSE.
  gtk_widget_class_set_activate_signal(widget_class, signal);
}

GType row_menu_type() {
  return gtk::widget_type<RowMenu>("RavuRowMenu", GTK_TYPE_WIDGET, &row_menu_class_init);
}

}  // namespace

GtkWidget* row_menu_new() {
  auto* widget = GTK_WIDGET(g_object_new(row_menu_type(), nullptr));
  gtk_widget_add_css_class(widget, "popup");
  auto& menu = row_menu_of(widget);
  // The toggle is read as a button that opens a menu and says whether it is open, not as a
  // toggle that is pressed.
  menu.toggle = GTK_WIDGET(
      g_object_new(GTK_TYPE_TOGGLE_BUTTON, "accessible-role", GTK_ACCESSIBLE_ROLE_BUTTON, nullptr));
  gtk_accessible_update_property(GTK_ACCESSIBLE(menu.toggle), GTK_ACCESSIBLE_PROPERTY_HAS_POPUP,
                                 TRUE, -1);
  gtk_accessible_update_state(GTK_ACCESSIBLE(menu.toggle), GTK_ACCESSIBLE_STATE_EXPANDED, FALSE,
                              -1);
  gtk_accessible_reset_state(GTK_ACCESSIBLE(menu.toggle), GTK_ACCESSIBLE_STATE_PRESSED);
  // The parent takes over the floating reference, which is why the destructor unparents and does
  // not unref.
  gtk_widget_set_parent(menu.toggle, widget);
  // A menu that cannot be used any more does not stay open.
  g_signal_connect(widget, "state-flags-changed", G_CALLBACK(+[](GtkWidget* self, GtkStateFlags) {
                     auto& held = row_menu_of(self);
                     // Sensitivity counts the ancestors too, so disabling a whole row also closes
                     // its menu.
                     if (!gtk_widget_is_sensitive(self) && popover_shown(held)) {
                       gtk_popover_popdown(GTK_POPOVER(held.popover));
                     }
                   }),
                   nullptr);
  return widget;
}

GtkToggleButton* row_menu_toggle(GtkWidget* row_menu) {
  return GTK_TOGGLE_BUTTON(row_menu_of(row_menu).toggle);
}

void row_menu_set_face(GtkWidget* row_menu, GtkWidget* face, bool arrow) {
  auto* toggle = row_menu_of(row_menu).toggle;
  if (!arrow) {
    gtk_button_set_child(GTK_BUTTON(toggle), face);
    return;
  }
  // The box is built anew on each call, and the button drops its former child. The face must come
  // without a parent, or it cannot be appended.
  auto* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_box_append(GTK_BOX(row), face);
  auto* down =
      GTK_WIDGET(g_object_new(GTK_TYPE_IMAGE, "icon-name", "pan-down-symbolic", "accessible-role",
                              GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr));
  gtk_widget_add_css_class(down, "arrow");
  gtk_box_append(GTK_BOX(row), down);
  gtk_widget_add_css_class(toggle, "arrow-button");
  gtk_button_set_child(GTK_BUTTON(toggle), row);
}

GtkPopover* row_menu_popover(GtkWidget* row_menu) {
  auto* popover = row_menu_of(row_menu).popover;
  return popover != nullptr ? GTK_POPOVER(popover) : nullptr;
}

void row_menu_set_model(GtkWidget* row_menu, GMenuModel* model) {
  auto& menu = row_menu_of(row_menu);
  if (menu.popover != nullptr) {
    // The popover stays the same, with its parent and handlers; only its entries change. It must
    // be a GtkPopoverMenu for this cast.
    gtk_popover_menu_set_menu_model(GTK_POPOVER_MENU(menu.popover), model);
    return;
  }
  row_menu_set_popover(row_menu, gtk_popover_menu_new_from_model(model));
}

void row_menu_set_popover(GtkWidget* row_menu, GtkWidget* popover) {
  auto& menu = row_menu_of(row_menu);
  // A second popover is not taken and remains the caller's.
  if (menu.popover != nullptr) return;
  menu.popover = popover;
  gtk_accessible_update_relation(GTK_ACCESSIBLE(menu.popover), GTK_ACCESSIBLE_RELATION_LABELLED_BY,
                                 menu.toggle, nullptr, -1);
  gtk_widget_set_parent(menu.popover, row_menu);
  // Covers closing by Escape or a click outside. Turning the toggle off leads back to
  // row_menu_show with false, where the popover is already hidden, so the round ends there.
  g_signal_connect_swapped(menu.popover, "closed", G_CALLBACK(+[](GtkToggleButton* toggle) {
                             gtk_toggle_button_set_active(toggle, false);
                           }),
                           menu.toggle);
  gtk_popover_set_position(GTK_POPOVER(menu.popover), GTK_POS_BOTTOM);
  gtk_accessible_update_relation(GTK_ACCESSIBLE(menu.toggle), GTK_ACCESSIBLE_RELATION_CONTROLS,
                                 menu.popover, nullptr, -1);
}

void row_menu_show(GtkWidget* row_menu, bool open) {
  auto& menu = row_menu_of(row_menu);
  auto* toggle = GTK_ACCESSIBLE(menu.toggle);
  // GtkToggleButton sets the pressed state anew when its active state changes, so clearing it once
  // at creation is not enough.
  gtk_accessible_reset_state(toggle, GTK_ACCESSIBLE_STATE_PRESSED);
  // Closed, the state stays set to false rather than unset: a screen reader then says that the
  // button opens something and that it is shut.
  gtk_accessible_update_state(toggle, GTK_ACCESSIBLE_STATE_EXPANDED, open ? TRUE : FALSE, -1);
  if (open) {
    if (menu.popover != nullptr) gtk_popover_popup(GTK_POPOVER(menu.popover));
    return;
  }
  if (popover_shown(menu)) gtk_popover_popdown(GTK_POPOVER(menu.popover));
}

}  // namespace ravu::native::kinds
