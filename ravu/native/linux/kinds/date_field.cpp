#include <array>
#include <cstdint>
#include <cstdlib>
#include <format>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "ravu/native/linux/gtk/owned.hpp"
#include "ravu/native/linux/kinds/date_text.hpp"
#include "ravu/native/linux/kinds/dialog.hpp"
#include "ravu/native/linux/kinds/families.hpp"
#include "ravu/native/linux/kinds/fields.hpp"
#include "ravu/native/linux/kinds/labelled.hpp"
#include "ravu/native/linux/kinds/popover.hpp"
#include "ravu/native/linux/kinds/row_menu.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/key_hold.hpp"
#include "ravu/native/linux/nodes/layout.hpp"
#include "ravu/native/linux/style/queries.hpp"

// The date field: a menu button showing a day, with a calendar to pick another.
namespace ravu::native::kinds {
namespace {

using nodes::get_string;
using nodes::Node;

struct DateFieldState : nodes::KindState {
  GtkCalendar* calendar = nullptr;
  GtkLabel* caption = nullptr;
  GtkLabel* shown = nullptr;  // The day, on the menu button's face.
  gtk::Connection toggled;
  gtk::Connection day_selected;
  gtk::Connection keys;
  gtk::Connection enter;
  gtk::Connection month_shown;
  gtk::Connection year_shown;
  gtk::Connection click_started;
  gtk::Connection click_ended;
  std::vector<gtk::Connection> month_pages;
  // The day the calendar held when a click on it began.
  std::string held_at_click;
};

// The menu button's toggle, which has the keyboard.
GtkWidget* date_field_toggle(Node& node) { return GTK_WIDGET(row_menu_toggle(node.inner.get())); }

bool calendar_open(Node& node) {
  return gtk_toggle_button_get_active(row_menu_toggle(node.inner.get())) != 0;
}

struct DateTimeFree {
  void operator()(GDateTime* at) const noexcept { g_date_time_unref(at); }
};
using DateTime = std::unique_ptr<GDateTime, DateTimeFree>;

DateTime local_midnight(std::optional<std::string_view> text) {
  auto date = text ? parse_date(*text) : std::nullopt;
  if (!date) return nullptr;
  auto* zone = g_time_zone_new_local();
  DateTime at(g_date_time_new(zone, date->year, date->month, date->day, 0, 0, 0));
  g_time_zone_unref(zone);
  return at;
}

// The calendar's days before "min" are drawn as the toolkit draws what cannot be chosen. A day
// cell shows its number; one of the month before or after carries "other-month".
void mark_days_before_min(Node& node, DateFieldState& state) {
  auto min = get_string(node.props, "min");
  auto earliest = min ? parse_date(*min) : std::nullopt;
  DateTime shown(gtk_calendar_get_date(state.calendar));
  const int year = g_date_time_get_year(shown.get());
  const int month = g_date_time_get_month(shown.get());
  std::vector<GtkWidget*> pending{GTK_WIDGET(state.calendar)};
  while (!pending.empty()) {
    auto* widget = pending.back();
    pending.pop_back();
    for (auto* child = gtk_widget_get_first_child(widget); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
      pending.push_back(child);
    }
    if (!GTK_IS_LABEL(widget) || !gtk_widget_has_css_class(widget, "day-number")) continue;
    const int number = std::atoi(gtk_label_get_text(GTK_LABEL(widget)));
    int cell_year = year, cell_month = month;
    if (gtk_widget_has_css_class(widget, "other-month")) {
      cell_month += number > 15 ? -1 : 1;
      if (cell_month == 0) cell_month = 12, --cell_year;
      if (cell_month == 13) cell_month = 1, ++cell_year;
    }
    const bool before = earliest && std::tuple(cell_year, cell_month, number) <
                                        std::tuple(earliest->year, earliest->month, earliest->day);
    gtk_widget_set_sensitive(widget, !before);
  }
}

// The calendar names its month on a stack of its own, a page for each month; a screen reader finds
// the month shown alone.
void hide_unseen_months(GtkWidget* widget, std::vector<gtk::Connection>& pages) {
  if (GTK_IS_STACK(widget)) pages.push_back(nodes::hide_unseen_pages(GTK_STACK(widget)));
  for (auto* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    hide_unseen_months(child, pages);
  }
}

std::string day_text(GDateTime* at) {
  gtk::Text text(g_date_time_format(at, "%Y-%m-%d"));
  return text ? text.get() : "";
}

// A day as a screen reader says it, its weekday and month in words.
std::string day_in_words(GDateTime* at) {
  gtk::Text text(g_date_time_format(at, "%A, %B %-d, %Y"));
  return text ? text.get() : "";
}

// The calendar's arrows show only a chevron each; in the calendar's own order they turn the month
// back and on, then the year.
constexpr std::array kArrowNames{"Previous month", "Next month", "Previous year", "Next year"};

void name_arrows(GtkWidget* widget, std::size_t& next) {
  for (auto* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (GTK_IS_BUTTON(child) && next < kArrowNames.size()) {
      gtk_accessible_update_property(GTK_ACCESSIBLE(child), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                     kArrowNames[next++], -1);
    } else {
      name_arrows(child, next);
    }
  }
}

// The calendar says the day it holds, which its arrow keys move, and the field the day it shows,
// or that it holds none yet.
void describe_days(Node& node, DateFieldState& state) {
  DateTime held(gtk_calendar_get_date(state.calendar));
  gtk_accessible_update_property(GTK_ACCESSIBLE(state.calendar),
                                 GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                 day_in_words(held.get()).c_str(), -1);
  auto value = local_midnight(get_string(node.props, "value"));
  const auto shown = value ? day_in_words(value.get()) : std::string("No date picked");
  gtk_accessible_update_property(GTK_ACCESSIBLE(date_field_toggle(node)),
                                 GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, shown.c_str(), -1);
}

// What the calendar draws and says of its days, after it moved to another day or page.
void refresh_days(Node& node, DateFieldState& state) {
  mark_days_before_min(node, state);
  describe_days(node, state);
}

// Whether "min" rules out that day; the two compare as "%Y-%m-%d" texts.
bool before_min(Node& node, GDateTime* at) {
  auto min = get_string(node.props, "min");
  return min && parse_date(*min) && day_text(at) < *min;
}

// Without a value the calendar holds today, or "min" when today cannot be chosen.
void show_date(Node& node, DateFieldState& state) {
  auto value = local_midnight(get_string(node.props, "value"));
  node.syncing = true;
  if (value) {
    gtk::Text shown(g_date_time_format(value.get(), "%x"));
    gtk_label_set_text(state.shown, shown ? shown.get() : "");
    gtk_calendar_select_day(state.calendar, value.get());
  } else {
    gtk_label_set_text(state.shown, "");
    DateTime day(g_date_time_new_now_local());
    if (before_min(node, day.get())) day = local_midnight(get_string(node.props, "min"));
    gtk_calendar_select_day(state.calendar, day.get());
  }
  node.syncing = false;
  refresh_days(node, state);
}

// The day the calendar holds, picked: kept when "min" allows it, else the prop's day shows again.
void pick(Node& node, DateFieldState* state) {
  DateTime picked(gtk_calendar_get_date(state->calendar));
  if (before_min(node, picked.get())) {
    show_date(node, *state);
    return;
  }
  const auto day = day_text(picked.get());
  // The runtime's answer to the day decides what Enter on the field does next (it confirms a
  // dialog that the day makes confirmable): the key that comes before that answer waits for it.
  std::optional<std::uint64_t> hold;
  if (node.window != nullptr && nodes::emits(node, "change")) {
    hold = nodes::field_changed(*node.window);
  }
  nodes::emit_echo(nodes::EventRecord::of(node), "change", json::Value(day), true, hold);
  gtk_toggle_button_set_active(row_menu_toggle(node.inner.get()), false);
  show_date(node, *state);
}

void on_day_selected(Node& node) {
  auto* state = node.state_if<DateFieldState>();
  if (state == nullptr || node.syncing || !node.enabled) return;
  pick(node, state);
}

// The arrows move the chosen day, shown as the calendar shows its selection, by a day or a week,
// and never onto a day "min" rules out: the days before it, so the day stays. Enter, as Space,
// picks it.
gboolean on_calendar_key(Node& node, guint key, GdkModifierType modifiers) {
  auto* state = node.state_if<DateFieldState>();
  if (state == nullptr || !node.enabled) return false;
  if ((modifiers & (GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SHIFT_MASK)) != 0) return false;
  int days = 0;
  switch (key) {
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left: days = -1; break;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right: days = 1; break;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up: days = -7; break;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down: days = 7; break;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
    case GDK_KEY_space:
    case GDK_KEY_KP_Space: pick(node, state); return true;
    default: return false;
  }
  DateTime now(gtk_calendar_get_date(state->calendar));
  DateTime moved(g_date_time_add_days(now.get(), days));
  if (before_min(node, moved.get())) return true;
  node.syncing = true;
  gtk_calendar_select_day(state->calendar, moved.get());
  node.syncing = false;
  refresh_days(node, *state);
  return true;
}

// Enter on a field that holds a day answers as it does in a text field beside it: it presses the
// default button of the dialog or window, so that a day picked by the keys is confirmed by the
// next Enter. With no day yet, or no default button that can be used, Enter opens the calendar
// as Space does.
gboolean on_field_key(Node& node, guint key, GdkModifierType modifiers) {
  if (!node.enabled || (modifiers & (GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SHIFT_MASK)) != 0) {
    return false;
  }
  if (key != GDK_KEY_Return && key != GDK_KEY_KP_Enter && key != GDK_KEY_ISO_Enter) return false;
  auto value = get_string(node.props, "value");
  if (calendar_open(node) || !value || !parse_date(*value)) return false;
  auto* pressed = default_around(node.inner.get());
  if (pressed == nullptr || !gtk_widget_is_sensitive(pressed) || !gtk_widget_get_visible(pressed)) {
    return false;
  }
  gtk_widget_activate(pressed);
  return true;
}

// The calendar opens below the field while the window has the room for it there, else on the
// side with more room: a field low in a small window would have its last week past the foot.
void place_calendar(GtkWidget* button) {
  auto* popover = row_menu_popover(button);
  auto* root = GTK_WIDGET(gtk_widget_get_root(GTK_WIDGET(button)));
  graphene_rect_t bounds;
  if (popover == nullptr || root == nullptr ||
      !gtk_widget_compute_bounds(GTK_WIDGET(button), root, &bounds)) {
    return;
  }
  // The popover measures nothing before it first shows; its calendar does, and the popover adds
  // its arrow and padding, a control gap on each side.
  int natural = 0;
  if (auto* calendar = gtk_popover_get_child(popover)) {
    gtk_widget_measure(calendar, GTK_ORIENTATION_VERTICAL, -1, nullptr, &natural, nullptr, nullptr);
  }
  const double needed = natural + 2 * style::metric("gap.control", 0);
  const double above = bounds.origin.y;
  const double below = gtk_widget_get_height(root) - (bounds.origin.y + bounds.size.height);
  const bool top = needed > below && above > below;
  gtk_popover_set_position(GTK_POPOVER(popover), top ? GTK_POS_TOP : GTK_POS_BOTTOM);
}

bool date_field_create(Node& node) {
  auto& state = node.state_as<DateFieldState>();
  auto* button = row_menu_new();
  auto* shown = gtk_label_new(nullptr);
  state.shown = GTK_LABEL(shown);
  row_menu_set_face(button, shown, true);
  // A group, which a screen reader names, in place of the calendar's own role, which it may not.
  auto* calendar = GTK_WIDGET(
      g_object_new(GTK_TYPE_CALENDAR, "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr));
  state.calendar = GTK_CALENDAR(calendar);
  hide_unseen_months(calendar, state.month_pages);
  std::size_t arrows = 0;
  name_arrows(calendar, arrows);
  auto* popover = gtk_popover_new();
  gtk_popover_set_child(GTK_POPOVER(popover), calendar);
  mark_uncomposited(popover);
  row_menu_set_popover(button, popover);
  node.inner = gtk::Ref<GtkWidget>::share(button);
  state.caption = labelled_new(node, button);
  auto* toggle = date_field_toggle(node);
  gtk_widget_add_css_class(toggle, "ravu-control");
  state.toggled = gtk::Connection::connect(toggle, "toggled", [button](GtkToggleButton* pressed) {
    const bool open = gtk_toggle_button_get_active(pressed) != 0;
    if (open) place_calendar(button);
    row_menu_show(button, open);
  });
  // Ahead of the toggle's own Enter, which opens the calendar.
  state.enter = nodes::hear_keys_first(toggle, [&node](guint key, GdkModifierType modifiers) {
    return on_field_key(node, key, modifiers);
  });
  state.day_selected = gtk::Connection::connect(calendar, "day-selected",
                                                [&node](GtkCalendar*) { on_day_selected(node); });
  // Ahead of the calendar's own keys, which move a focus of their own that Enter never picks.
  state.keys = nodes::hear_keys_first(calendar, [&node](guint key, GdkModifierType modifiers) {
    return on_calendar_key(node, key, modifiers);
  });
  // A click on the day the calendar already holds changes nothing in it, and it says nothing
  // then: the field picks that day itself, as it picks a day clicked anew.
  auto* click = gtk_gesture_click_new();
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(click), GTK_PHASE_CAPTURE);
  gtk_widget_add_controller(calendar, GTK_EVENT_CONTROLLER(click));
  state.click_started =
      gtk::Connection::connect(click, "pressed", [&node](GtkGestureClick*, int, double, double) {
        auto* held = node.state_if<DateFieldState>();
        if (held == nullptr) return;
        DateTime at(gtk_calendar_get_date(held->calendar));
        held->held_at_click = day_text(at.get());
      });
  state.click_ended = gtk::Connection::connect(
      click, "released", [&node](GtkGestureClick*, int, double x, double y) {
        auto* held = node.state_if<DateFieldState>();
        if (held == nullptr || !node.enabled) return;
        auto* cell = gtk_widget_pick(GTK_WIDGET(held->calendar), x, y, GTK_PICK_DEFAULT);
        if (cell == nullptr || !GTK_IS_LABEL(cell) ||
            !gtk_widget_has_css_class(cell, "day-number") ||
            gtk_widget_has_css_class(cell, "other-month")) {
          return;
        }
        DateTime at(gtk_calendar_get_date(held->calendar));
        if (day_text(at.get()) == held->held_at_click &&
            std::atoi(gtk_label_get_text(GTK_LABEL(cell))) ==
                g_date_time_get_day_of_month(at.get())) {
          pick(node, held);
        }
      });
  const auto remark = [&node](GtkCalendar*, GParamSpec*) {
    if (auto* shown = node.state_if<DateFieldState>()) refresh_days(node, *shown);
  };
  state.month_shown = gtk::Connection::connect(calendar, "notify::month", remark, true);
  state.year_shown = gtk::Connection::connect(calendar, "notify::year", remark, true);
  return true;
}

void date_field_update(Node& node) {
  auto& state = node.state_as<DateFieldState>();
  show_date(node, state);
  auto* button = node.inner.get();
  labelled_update(node, state.caption, date_field_toggle(node));
  // The calendar goes by the field's name, as the field's control does.
  gtk_accessible_update_property(GTK_ACCESSIBLE(state.calendar), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 control_name(node).c_str(), -1);
  gtk_widget_set_sensitive(node.outer.get(), node.enabled);
  if (auto* popover = row_menu_popover(button)) {
    gtk_widget_add_css_class(GTK_WIDGET(popover), "ravu-surface");
    style::apply_design_classes(GTK_WIDGET(popover));
  }
  nodes::apply_style(node, std::nullopt);
}

void date_field_state(Node& node, nodes::AgentState& out) {
  if (auto value = get_string(node.props, "value")) out.value = std::string(*value);
  out.expanded = calendar_open(node);
}

std::optional<std::string> date_field_act(Act& act, std::string_view action,
                                          const json::Object& args, bool& handled) {
  auto& node = *act.node;
  auto* state = node.state_if<DateFieldState>();
  if (state == nullptr) return std::nullopt;
  if (auto refused = refuse_disabled(act, handled)) return refused;
  if (action != "select") return nodes::activate_act(act, action, args, handled);
  handled = true;
  const auto single = nodes::single_value(args);
  if (!single) return "select takes one YYYY-MM-DD value";
  const std::string_view wanted = *single;
  auto at = local_midnight(wanted);
  if (!at) return "select takes one YYYY-MM-DD value";
  auto min = get_string(node.props, "min");
  if (min && parse_date(*min) && wanted < *min) {
    return std::format("select value '{}' is before min '{}'", wanted, *min);
  }
  gtk_calendar_select_day(state->calendar, at.get());
  answer(act);
  return std::nullopt;
}

}  // namespace

const nodes::Kind date_field_kind{
    .name = "date-field",
    .role = "button",
    .name_prop = "label",
    .create = date_field_create,
    .update = date_field_update,
    .agent_widget = date_field_toggle,
    .agent_state = date_field_state,
    .act = date_field_act,
};

}  // namespace ravu::native::kinds
