#include <format>
#include <string>

#include "ravu/native/linux/gtk/owned.hpp"
#include "ravu/native/linux/kinds/date_text.hpp"
#include "ravu/native/linux/kinds/families.hpp"
#include "ravu/native/linux/kinds/fields.hpp"
#include "ravu/native/linux/kinds/labelled.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/json.hpp"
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
  gtk::Connection day_selected;
};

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

void show_date(Node& node, DateFieldState& state) {
  auto* button = GTK_MENU_BUTTON(node.inner.get());
  auto value = local_midnight(get_string(node.props, "value"));
  node.syncing = true;
  if (value) {
    gtk::Text shown(g_date_time_format(value.get(), "%x"));
    gtk_menu_button_set_label(button, shown ? shown.get() : "");
    gtk_calendar_select_day(state.calendar, value.get());
  } else {
    gtk_menu_button_set_label(button, "");
    DateTime today(g_date_time_new_now_local());
    gtk_calendar_select_day(state.calendar, today.get());
  }
  node.syncing = false;
}

// A day the user picked: kept when "min" allows it, else the prop's day shows again.
void on_day_selected(Node& node) {
  auto* state = node.state_if<DateFieldState>();
  if (state == nullptr || node.syncing || !node.enabled) return;
  DateTime picked(gtk_calendar_get_date(state->calendar));
  gtk::Text text(g_date_time_format(picked.get(), "%Y-%m-%d"));
  std::string day = text ? text.get() : "";
  auto min = get_string(node.props, "min");
  if (min && parse_date(*min) && day < *min) {
    show_date(node, *state);
    return;
  }
  nodes::emit_echo(nodes::EventRecord::of(node), "change", json::Value(day), true);
  gtk_menu_button_popdown(GTK_MENU_BUTTON(node.inner.get()));
  show_date(node, *state);
}

bool date_field_create(Node& node) {
  auto& state = node.state_as<DateFieldState>();
  auto* button = gtk_menu_button_new();
  gtk_menu_button_set_always_show_arrow(GTK_MENU_BUTTON(button), true);
  auto* calendar = gtk_calendar_new();
  state.calendar = GTK_CALENDAR(calendar);
  auto* popover = gtk_popover_new();
  gtk_popover_set_child(GTK_POPOVER(popover), calendar);
  gtk_menu_button_set_popover(GTK_MENU_BUTTON(button), popover);
  node.inner = gtk::Ref<GtkWidget>::share(button);
  state.caption = labelled_new(node, button);
  if (auto* toggle = gtk_widget_get_first_child(button)) {
    gtk_widget_add_css_class(toggle, "ravu-control");
  }
  state.day_selected = gtk::Connection::connect(calendar, "day-selected",
                                                [&node](GtkCalendar*) { on_day_selected(node); });
  return true;
}

void date_field_update(Node& node) {
  auto& state = node.state_as<DateFieldState>();
  show_date(node, state);
  auto* button = node.inner.get();
  labelled_update(node, state.caption, button);
  gtk_widget_set_sensitive(node.outer.get(), node.enabled);
  if (auto* popover = gtk_menu_button_get_popover(GTK_MENU_BUTTON(button))) {
    gtk_widget_add_css_class(GTK_WIDGET(popover), "ravu-surface");
    style::apply_design_classes(GTK_WIDGET(popover));
  }
  nodes::apply_style(node, std::nullopt);
}

GtkWidget* date_field_widget(Node& node) {
  auto* toggle = gtk_widget_get_first_child(node.inner.get());
  return toggle != nullptr ? toggle : node.inner.get();
}

void date_field_state(Node& node, nodes::AgentState& out) {
  if (auto value = get_string(node.props, "value")) out.value = std::string(*value);
  out.expanded = gtk_menu_button_get_active(GTK_MENU_BUTTON(node.inner.get()));
}

std::optional<std::string> date_field_act(Act& act, std::string_view action,
                                          const json::Object& args, bool& handled) {
  auto& node = *act.node;
  auto* state = node.state_if<DateFieldState>();
  if (state == nullptr) return std::nullopt;
  if (auto refused = refuse_disabled(act, handled)) return refused;
  if (action != "select") return nodes::activate_act(act, action, args, handled);
  handled = true;
  const auto* values = nodes::member(args, "values");
  if (values == nullptr || !values->is_array() || values->get_array().size() != 1 ||
      !values->get_array()[0].is_string()) {
    return "select takes one YYYY-MM-DD value";
  }
  std::string_view wanted = values->get_array()[0].get_string();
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
    .agent_widget = date_field_widget,
    .agent_state = date_field_state,
    .act = date_field_act,
};

}  // namespace ravu::native::kinds
