/*
 * Lays two header bars with the window controls over a web page, tells the page how much room they
 * take, and lets the page name regions that move the window. Changes in the controls and each
 * placement of a side end in publish_insets, which writes the sizes into the page as CSS
 * variables. Script messages fill the entry's rectangle lists; the click gesture tests them and
 * claims the press, and start_move then hands the drag to the window system. The callbacks keep
 * the window's id and look its entry up each time, so a late signal finds nothing instead of a
 * dead entry.
 */
#include <format>

#include "ravu/native/linux/bridge/callbacks.hpp"
#include "ravu/native/linux/bridge/state.hpp"
#include "ravu/native/linux/bridge/titlebar.css.hpp"

namespace ravu::native {
namespace {

struct SideSize {
  int width = 0, height = 0;
};

// The minimum size of a side; zero for a null or hidden one, so it takes no room in the insets.
SideSize measure_side(GtkWidget* side) {
  if (side == nullptr || !gtk_widget_get_visible(side)) return {};
  int width = 0, height = 0;
  gtk_widget_measure(side, GTK_ORIENTATION_HORIZONTAL, -1, &width, nullptr, nullptr, nullptr);
  // The height is the one needed at the width just measured.
  gtk_widget_measure(side, GTK_ORIENTATION_VERTICAL, width, nullptr, &height, nullptr, nullptr);
  return {width, height};
}

// Builds one side and returns it floating. The bar owns the controls, so the pointer handed out
// through `controls` is good only while the bar lives.
GtkWidget* make_side(bool start, int height, GtkWidget** controls) {
  auto* side = gtk_header_bar_new();
  // The bar's own buttons are off because the controls are packed by hand, one side per bar. The
  // empty box below keeps the bar from showing the window title.
  gtk_header_bar_set_show_title_buttons(GTK_HEADER_BAR(side), FALSE);
  gtk_header_bar_set_title_widget(GTK_HEADER_BAR(side), gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
  gtk_widget_add_css_class(side, "ravu-titlebar-overlay");
  gtk_widget_add_css_class(side, "titlebar");
  gtk_widget_add_css_class(side, start ? "ravu-titlebar-start" : "ravu-titlebar-end");
  // A height of zero leaves the bar at its own height; otherwise the request is a minimum, not a
  // limit.
  if (height > 0) {
    gtk_widget_add_css_class(side, "ravu-titlebar-sized");
    gtk_widget_set_size_request(side, -1, height);
  }
  *controls = gtk_window_controls_new(start ? GTK_PACK_START : GTK_PACK_END);
  gtk_widget_set_valign(*controls, GTK_ALIGN_CENTER);
  if (start) {
    gtk_header_bar_pack_start(GTK_HEADER_BAR(side), *controls);
  } else {
    gtk_header_bar_pack_end(GTK_HEADER_BAR(side), *controls);
  }
  gtk_widget_set_halign(side, GTK_ALIGN_START);
  gtk_widget_set_valign(side, GTK_ALIGN_START);
  return side;
}

// Answers the overlay's question where a child goes; FALSE leaves the child to the default
// placement.
gboolean place_side(int window, GtkOverlay* overlay, GtkWidget* widget, GdkRectangle* allocation) {
  auto* entry = find_window(window);
  if (entry == nullptr) return FALSE;
  bool start = widget == entry->start_side.get();
  if (!start && widget != entry->end_side.get()) return FALSE;
  auto size = measure_side(widget);
  // The start side is on the left in left-to-right text and on the right otherwise. At an overlay
  // width of 800, a right-hand side 90 wide gets x = 710.
  bool left = start == (gtk_widget_get_direction(GTK_WIDGET(overlay)) != GTK_TEXT_DIR_RTL);
  allocation->width = size.width;
  allocation->height = size.height;
  allocation->y = 0;
  allocation->x = left ? 0 : gtk_widget_get_width(GTK_WIDGET(overlay)) - size.width;
  // A side can change size without a change in visibility, so the insets are refreshed here too;
  // equal sizes return early.
  publish_insets(*entry);
  return TRUE;
}

// A valid message replaces the whole list of its kind. A malformed or unauthenticated one leaves
// the earlier rectangles in force.
void set_drag_regions(int window, JSCValue* value, bool no_drag) {
  auto message = authenticated_script_message(window, value);
  if (!message) return;
  auto rects = parse_drag_regions(*message);
  if (!rects) {
    g_warning("[ravu] drag region message rejected: malformed rects");
    return;
  }
  if (auto* entry = find_window(window)) {
    (no_drag ? entry->no_drag_rects : entry->drag_rects) = std::move(*rects);
  }
}

bool is_drag_point(int window, double x, double y) {
  auto* entry = find_window(window);
  return entry != nullptr && drag_regions_contain(entry->drag_rects, entry->no_drag_rects, x, y);
}

void start_move(int window, GtkGestureDrag* drag, GtkGesture* click, double dx, double dy) {
  auto* gesture = GTK_GESTURE(drag);
  auto* sequence = gtk_gesture_single_get_current_sequence(GTK_GESTURE_SINGLE(drag));
  // The click handler claims the sequence only for a press inside a drag region, and the grouped
  // gestures share that state, so other drags end here.
  if (gtk_gesture_get_sequence_state(gesture, sequence) != GTK_EVENT_SEQUENCE_CLAIMED) return;
  auto* widget = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(drag));
  // Small movements start no move, so a slightly shaky double click still counts as one.
  if (!gtk_drag_check_threshold(widget, 0, 0, static_cast<int>(dx), static_cast<int>(dy))) return;
  auto* entry = find_window(window);
  if (entry == nullptr) return;
  double start_x = 0, start_y = 0;
  gtk_gesture_drag_get_start_point(drag, &start_x, &start_y);
  auto* native = gtk_widget_get_native(widget);
  auto* surface = native != nullptr ? gtk_native_get_surface(native) : nullptr;
  if (surface == nullptr || !GDK_IS_TOPLEVEL(surface)) return;
  graphene_point_t point =
      GRAPHENE_POINT_INIT(static_cast<float>(start_x), static_cast<float>(start_y));
  graphene_point_t in_native = point;
  // The move needs surface coordinates: the point goes from the view to the native widget, then
  // gets the surface offset added. A native point of (20, 10) with an offset of (14, 12) gives
  // (34, 22).
  if (!gtk_widget_compute_point(widget, GTK_WIDGET(native), &point, &in_native)) in_native = point;
  double offset_x = 0, offset_y = 0;
  gtk_native_get_surface_transform(native, &offset_x, &offset_y);
  gdk_toplevel_begin_move(
      GDK_TOPLEVEL(surface), gtk_gesture_get_device(gesture),
      static_cast<int>(gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(drag))),
      in_native.x + offset_x, in_native.y + offset_y,
      gtk_event_controller_get_current_event_time(GTK_EVENT_CONTROLLER(drag)));
  // The window system now has the pointer and the release may never arrive here, so both gestures
  // are cleared for the next press.
  gtk_event_controller_reset(GTK_EVENT_CONTROLLER(drag));
  gtk_event_controller_reset(GTK_EVENT_CONTROLLER(click));
}

}  // namespace

void build_titlebar(WindowEntry& entry, int titlebar_height) {
  // One style sheet serves the whole display, so it is loaded for the first window and kept for
  // the later ones.
  static gtk::Ref<GtkCssProvider> sheet;
  if (!sheet) {
    sheet = gtk::Ref<GtkCssProvider>::adopt(gtk_css_provider_new());
    gtk_css_provider_load_from_string(sheet.get(), embedded::titlebar_css.data());
    gtk_style_context_add_provider_for_display(gdk_display_get_default(),
                                               GTK_STYLE_PROVIDER(sheet.get()),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  auto* overlay = gtk_overlay_new();
  // The page is the overlay's main child and fills it; the two sides lie on top.
  gtk_overlay_set_child(GTK_OVERLAY(overlay), GTK_WIDGET(entry.web_view.get()));
  // The entry holds its own references, so place_side can compare widgets and the raw controls
  // pointers stay good.
  entry.start_side =
      gtk::Ref<GtkWidget>::share(make_side(true, titlebar_height, &entry.start_controls));
  entry.end_side =
      gtk::Ref<GtkWidget>::share(make_side(false, titlebar_height, &entry.end_controls));
  int id = entry.id;
  auto emptiness = [id](GtkWindowControls*, GParamSpec*) {
    if (auto* entry = find_window(id)) update_titlebar_visibility(*entry);
  };
  entry.connections.push_back(
      gtk::Connection::connect(entry.start_controls, "notify::empty", emptiness));
  entry.connections.push_back(
      gtk::Connection::connect(entry.end_controls, "notify::empty", emptiness));
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), entry.start_side.get());
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), entry.end_side.get());
  entry.connections.push_back(gtk::Connection::connect(
      overlay, "get-child-position",
      [id](GtkOverlay* overlay, GtkWidget* widget, GdkRectangle* allocation) {
        return place_side(id, overlay, widget, allocation);
      }));
  gtk_window_set_child(entry.window, overlay);
  // An empty box as title bar keeps GTK from adding its own header above the overlay; an
  // undecorated window gets none.
  if (gtk_window_get_decorated(entry.window)) {
    auto* placeholder = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_add_css_class(placeholder, "ravu-titlebar-placeholder");
    gtk_window_set_titlebar(entry.window, placeholder);
  } else {
    gtk_window_set_titlebar(entry.window, nullptr);
  }
}

// A side shows only when the window is decorated and its controls have buttons. Without an overlay
// there is nothing to update.
void update_titlebar_visibility(WindowEntry& entry) {
  if (!entry.start_side) return;
  bool decorated = gtk_window_get_decorated(entry.window);
  gtk_widget_set_visible(
      entry.start_side.get(),
      decorated && !gtk_window_controls_get_empty(GTK_WINDOW_CONTROLS(entry.start_controls)));
  gtk_widget_set_visible(
      entry.end_side.get(),
      decorated && !gtk_window_controls_get_empty(GTK_WINDOW_CONTROLS(entry.end_controls)));
  publish_insets(entry);
}

void publish_insets(WindowEntry& entry) {
  if (!entry.web_view) return;
  auto start = measure_side(entry.start_side.get());
  auto end = measure_side(entry.end_side.get());
  int height = std::max(start.height, end.height);
  // The published sizes start at zero, so the sheet is checked too: the first call then publishes
  // even when all the sizes are zero.
  if (entry.insets_sheet && start.width == entry.published_start &&
      end.width == entry.published_end && height == entry.published_height) {
    return;
  }
  entry.published_start = start.width;
  entry.published_end = end.width;
  entry.published_height = height;
  auto* content = webkit_web_view_get_user_content_manager(entry.web_view.get());
  if (entry.insets_sheet) {
    // The old sheet must leave the content manager while the entry still holds it; the reset below
    // drops that reference.
    webkit_user_content_manager_remove_style_sheet(content, entry.insets_sheet.get());
  }
  // Doubled braces are literal ones for std::format. With 0, 96 and 40 the page reads 0px, 96px
  // and 40px.
  auto css = std::format(
      ":root{{--ravu-titlebar-controls-start:{}px;--ravu-titlebar-controls-end:{}px;"
      "--ravu-titlebar-height:{}px}}",
      start.width, end.width, height);
  // Injected into the top frame alone, so embedded frames do not get the variables.
  auto* sheet = webkit_user_style_sheet_new(css.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                            WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(content, sheet);
  // The content manager keeps its own reference; this one is held to recognise and remove the
  // sheet later.
  entry.insets_sheet.reset(sheet);
}

void setup_drag_regions(WindowEntry& entry) {
  int id = entry.id;
  auto* view = entry.web_view.get();
  auto* content = webkit_web_view_get_user_content_manager(view);
  // Both kinds of region share one path; the captured flag picks the list that a message replaces.
  for (bool no_drag : {false, true}) {
    const char* name = no_drag ? "__ravu_no_drag_regions__" : "__ravu_drag_regions__";
    webkit_user_content_manager_register_script_message_handler(content, name, nullptr);
    auto signal = std::format("script-message-received::{}", name);
    entry.connections.push_back(gtk::Connection::connect(
        content, signal.c_str(), [id, no_drag](WebKitUserContentManager*, JSCValue* value) {
          set_drag_regions(id, value, no_drag);
        }));
  }
  auto* click = gtk_gesture_click_new();
  auto* drag = gtk_gesture_drag_new();
  for (auto* gesture : {click, drag}) {
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(gesture), GDK_BUTTON_PRIMARY);
    // The capture phase lets the gestures see a press before the web view handles it.
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(gesture), GTK_PHASE_CAPTURE);
  }
  // Grouped gestures share their sequence state, so claiming or denying in the click handler also
  // decides for the drag.
  gtk_gesture_group(click, drag);
  entry.connections.push_back(gtk::Connection::connect(
      click, "pressed", [id](GtkGestureClick* click, int presses, double x, double y) {
        auto* gesture = GTK_GESTURE(click);
        if (!is_drag_point(id, x, y)) {
          // Denying lets the press go on to the page, so its buttons and links keep working.
          gtk_gesture_set_state(gesture, GTK_EVENT_SEQUENCE_DENIED);
          return;
        }
        gtk_gesture_set_state(gesture, GTK_EVENT_SEQUENCE_CLAIMED);
        auto* entry = find_window(id);
        // Exactly two, so a third quick press does not switch the window back. A window that
        // cannot be resized can still be moved.
        if (presses == 2 && entry != nullptr && gtk_window_get_resizable(entry->window)) {
          if (gtk_window_is_maximized(entry->window)) {
            gtk_window_unmaximize(entry->window);
          } else {
            gtk_window_maximize(entry->window);
          }
        }
      }));
  // The raw click pointer stays good because the view takes ownership of both gestures below.
  entry.connections.push_back(gtk::Connection::connect(
      drag, "drag-update", [id, click](GtkGestureDrag* drag, double dx, double dy) {
        start_move(id, drag, GTK_GESTURE(click), dx, dy);
      }));
  gtk_widget_add_controller(GTK_WIDGET(view), GTK_EVENT_CONTROLLER(click));
  gtk_widget_add_controller(GTK_WIDGET(view), GTK_EVENT_CONTROLLER(drag));
}

}  // namespace ravu::native
