/*
 * Puts the main window together and supplies the helpers with which the tree's regions are
 * written. root() joins the toolbar, the body and the surfaces above it, and descriptor() turns
 * that tree into the one description the program keeps. Events are tied to actions through
 * fires(), which pressed(), keyed(), submenu_of() and icon_button() all end in, so an action's
 * payload kind is settled in one place, carried().
 */
#include <cstdlib>
#include <utility>

#include "platform/src/log.hpp"
#include "ravu/core/ui/icon_font.hpp"
#include "src/main_view/choices.hpp"
#include "src/main_view/tree/command_surfaces.hpp"
#include "src/main_view/tree/regions.hpp"
#include "src/main_view/view.hpp"

namespace zarno::main_view {
namespace tree {
namespace {

using namespace ravu::ui::nodes;
using ravu::ui::prop;

// Shows either the gate or the app. In the app, the list and the reader share a split whose panes
// have separate inputs for being shown, and the thread rail sits inside the reader's pane, so it
// goes when that pane does.
Node body() {
  return by(input::screen,
            {{"gate", gate()},
             {"app", row(gap("none"), prop("grow", 1), prop("align", "stretch"), rail(),
                         column(gap("none"), prop("grow", 1), prop("padding", input::panes_padding),
                                fires(fires(split(prop("fraction", input::split_fraction),
                                                  prop("grow", 1), prop("label", "List and reader"),
                                                  prop("navigation", input::panes_navigate),
                                                  pane(prop("shown", input::list_shown),
                                                       prop("width", "list"), list_pane()),
                                                  // Beside the list, the two panes' least
                                                  // width fits the smallest window: one step
                                                  // down to it reaches it, and one pane then.
                                                  pane(prop("shown", input::reader_shown),
                                                       prop("width", "reader-least"),
                                                       prop("padding", input::reader_pane_padding),
                                                       row(gap("none"), prop("grow", 1),
                                                           prop("align", "stretch"), reader_pane(),
                                                           thread_rail())))
                                                .id("panes"),
                                            "resize", Action::split_resized),
                                      "back", Action::back)))}});
}

Node root() {
  auto root = window(prop("title", input::window_title),
                     prop("size-classes", "compact:640 w800:800 w1100:1100 w1240:1240"),
                     prop("icon-width", "rail"), prop("padding", input::window_padding), toolbar(),
                     bottom_bar(), body(), popovers(), palette(), command_dialogs(), approval(),
                     notice(), key_shortcuts());
  return fires(std::move(root).id("main"), "size-class-change", Action::window_sized);
}

}  // namespace

// Gives the payload kind an event must bring for this action. A row key is not part of the
// payload: an action marked key needs none, and key_text needs just the text.
ravu::ui::ActionPayload carried(Action action) {
  using ravu::ui::payload::choice;
  // There is no default case, so a compiler can warn when a new Carries value is not handled here.
  switch (carried_by.of(action)) {
    case Carries::nothing:
    case Carries::key: return ravu::ui::payload::none;
    case Carries::text:
    case Carries::key_text: return ravu::ui::payload::text;
    case Carries::texts: return ravu::ui::payload::keys;
    case Carries::number: return ravu::ui::payload::number;
    case Carries::flag:
    case Carries::key_flag: return ravu::ui::payload::flag;
    case Carries::key_mail_command: return choice("MailCommand");
    case Carries::key_file_command: return choice("FileCommand");
    case Carries::thread_command: return choice("ThreadCommand");
    case Carries::layout: return choice("Layout");
    case Carries::until: return choice("Until");
  }
  return ravu::ui::payload::none;
}

// Returns the node with the event added, so calls nest to attach several events to one node.
Node fires(Node node, std::string event, Action action) {
  return std::move(node).on(std::move(event), action, carried(action));
}

Node pressed(Node node, Action action) { return fires(std::move(node), "press", action); }

// An action without a key of its own becomes a plain press.
Node keyed(Node node, Action action) {
  if (auto key = key_of(action)) node = std::move(node).prop("accelerator", std::string(*key));
  return pressed(std::move(node), action);
}

// The case names the item of the surrounding menu that this submenu belongs to.
Node submenu_of(std::string choice, ravu::ui::InputSlot entries, Action action) {
  return fires(ravu::ui::nodes::submenu(prop("case", std::move(choice)),
                                        ravu::ui::entries("entries", entries, "key", "label")),
               "choose", action);
}

// The label stays on the node although only the icon is presented. An empty accelerator means no
// shortcut.
Node icon_button(std::string id, std::string label, ravu::ui::Icon icon, Action action,
                 std::string accelerator) {
  auto node = button(std::move(label), prop("icon", std::move(icon)), prop("presentation", "icon"));
  if (!accelerator.empty()) node.add(prop("accelerator", std::move(accelerator)));
  return pressed(std::move(node).id(std::move(id)), action);
}

// Takes the icon font's icon when it has one for the name, and otherwise an icon that carries just
// the two names.
ravu::ui::Icon glyph(std::string_view name, std::string_view platform) {
  if (auto icon = ravu::ui::font_icon(name, platform)) return *icon;
  return {.name = std::string(name), .platform = std::string(platform)};
}

// Makes a match node with one case child per pair. All the children are built now, and the value
// picks among them later, so ids must differ across cases too.
Node by(ravu::ui::PropertyValue value, std::vector<std::pair<std::string, Node>> cases) {
  auto node = match(prop("value", value));
  for (auto& [name, child] : cases) node.add(case_(prop("case", name), std::move(child)));
  return node;
}

}  // namespace tree

const ravu::ui::ViewDescriptor& Zarno::descriptor() {
  // A function-local static: the first caller builds it, and callers on other threads wait until
  // it is ready.
  static const ravu::ui::ViewDescriptor built = [] {
    auto view = ravu::ui::build_view("zarno", tree::root(), input_specs(), choice_sets());
    // The function returns a reference and has no way to report an error, so a tree that cannot be
    // built is logged and ends the program.
    if (!view) {
      log::error("main window tree", view.error().full());
      std::abort();
    }
    return *std::move(view);
  }();
  return built;
}

}  // namespace zarno::main_view
