#include "src/settings_view/tree/regions.hpp"

namespace zarno::settings_view::tree {
namespace {

using namespace ravu::ui::nodes;

// One of the two switch lists, in the desk form (rows with their edge) or the phone form. Both
// lists name their switches by the views, so each switch also says which list it belongs to.
Node switches(const std::string& name, std::string label, InputSlot rows, Action toggled,
              Action activated, bool desk) {
  const std::string form = desk ? "-desk" : "-phone";
  auto row_node = row(gap("control"), status_dot(prop("fill", field("dot"))),
                      fires(switch_(prop("label", field("label")), prop("checked", field("on")),
                                    prop("enabled", input::manage_idle), prop("grow", 1),
                                    prop("description", label))
                                .id(name + "-view" + form),
                            "toggle", toggled));
  std::vector<std::string> fields{"label", "on", "dot"};
  if (desk) fields.emplace_back("edge");
  return list(
             prop("label", std::move(label)), prop("separators", !desk), prop("scrolls", false),
             prop("click-activates", true),
             fires(item(prop("label", field("label")), std::move(row_node)), "activate", activated))
      .id(name + "-views" + form)
      .rows(rows, "name", std::move(fields));
}

Node switch_group(const std::string& name, std::string heading, InputSlot rows, Action toggled,
                  Action activated) {
  return column(gap("control"), heading_of(heading, name + "-heading-phone"),
                by_form(switches(name, heading, rows, toggled, activated, true),
                        switches(name, heading, rows, toggled, activated, false)));
}

}  // namespace

Node notifications_page() {
  // The switches rest while the server is away; the page says why before one is tried.
  return scrolling(
      away_line(input::server_away, "notifications can't be changed", "notifications-offline"),
      {intro("notifications-about", input::page_about),
       switch_group("notify", "Notify me about new mail in", input::notify_views,
                    Action::notify_view_toggled, Action::notify_view_activated),
       switch_group("badge", "Badge counts unread in", input::badge_views,
                    Action::badge_view_toggled, Action::badge_view_activated)});
}

}  // namespace zarno::settings_view::tree
