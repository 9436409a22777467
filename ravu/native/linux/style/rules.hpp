#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gdk/gdk.h>

#include "ravu/native/linux/style/documents.hpp"

// The builders that turn parts of a design into style-sheet text. Each appends to the growing
// sheet; a JSON value that is absent writes nothing unless a default is named. Numbers are written
// with a point whatever the locale: lengths "%.3fpx". Main thread only.
namespace ravu::native::style {

using Texts = std::initializer_list<std::string_view>;

// A state of a component and the selector suffix it is styled under.
struct StateSuffix {
  std::string_view state;
  std::string_view suffix;
};
using States = std::initializer_list<StateSuffix>;

// "%.3fpx" of the value.
std::string px(double value);

// The declaration that takes a focus ring away. Its width stays a length, so that the toolkit's
// outline transition runs between two lengths: "outline:none" computes the width to a bare number,
// and each frame of a transition between a number and a length leaks a value in the toolkit.
inline constexpr std::string_view kNoRing = "outline:0 solid transparent;";

// A comma-separated selector list: each pattern with "{v}" replaced by the variant and "{s}" by
// the state suffix, once for each suffix given (once without), the suffix appended.
void append_component_selector(std::string& out, Texts patterns, std::string_view v,
                               std::string_view s, Texts suffixes = {});

// The icons of a stateful widget: the custom property that the widget's state rules set to their
// "icon" colour, and the selector suffixes, after the widget's own, of the icons that read it.
struct IconForm {
  std::string_view property;
  Texts suffixes;
};

// The icon colours of one pattern's state rules, fed the states in the order of their rules.
// The widget holds the colour of its state in the form's property and its icons inherit it
// through one state-free rule, so that a change of state restyles the icons without matching
// their selectors again. That needs a value in every state: the rest state's own, or, with
// `set_elsewhere`, one that another pattern's rules always give the same widgets. Without one
// each state colours its icons with a rule of its own.
class StateIcons {
 public:
  StateIcons(const IconForm& form, const json::Value* rest, bool set_elsewhere = false);

  // Into a state rule's body: the property's declaration for the state's icon colour, unless
  // every state before it gives the same colour.
  void declare(std::string& out, const json::Value* state);
  // After the state's rule under the expanded selectors (the suffix empty for the rest state):
  // the icons' reading rule for the rest state, or the state's own icon rule.
  void append_icon_rule(std::string& out, const json::Value* state, Texts patterns,
                        std::string_view v, std::string_view suffix) const;

 private:
  IconForm form_;
  std::optional<std::string> rest_;
  bool inherited_;
  std::vector<std::string> before_;
};

// One rule for each state that the component has as an object, painted from it; "disabled" also
// fades the widget when `disabled_rule` is set. A state with an "icon" colour also colours the
// icons that the form selects.
void append_component_states(std::string& out, const json::Value* component, States states,
                             Texts patterns, std::string_view v, StateIcons& icons,
                             bool disabled_rule);

// The fill, shadow and text colour declarations of a state object.
void append_component_paint(std::string& out, const json::Value* state);
// A background colour, or a gradient of two stops or more.
void append_component_fill(std::string& out, const json::Value* fill);
// The background image alone: the gradient, or the fill colour as an image, or none.
void append_component_fill_image(std::string& out, const json::Value* fill);
// A linear gradient over the stops, downwards, or across in the text direction.
void append_component_gradient(std::string& out, const json::Value* fill, const json::Array& stops);
// The single colour of a fill: its own colour, or a one-stop gradient's; none for a gradient.
std::optional<GdkRGBA> fill_solid_color(const json::Value* fill);

// A box-shadow list of an edge line and the layers of a named elevation; says whether it wrote
// anything.
bool append_shadow_list(std::string& out, const std::optional<std::string>& edge,
                        std::optional<std::string_view> elevation);
// "box-shadow:" with that list, or "none".
void append_component_shadow(std::string& out, const std::optional<std::string>& edge,
                             std::optional<std::string_view> elevation);

// Minimum height, padding and radius of a component, from its size sub-object when it has one.
void append_component_box(std::string& out, const json::Value* component,
                          std::string_view size = {});
// The radius of a component or size object: fully rounded for a string, else its scaled number.
void append_radius_of(std::string& out, const json::Value* object);
// "border-radius:9999px;".
void append_component_radius(std::string& out);

// The focus-visible outline of the selectors, from the design's "focus" component.
void append_focus_ring(std::string& out, Texts patterns, std::string_view v);

// A rule painting the component's "rest" state under the selector, with the opaque ground colour
// beneath it when its fill is one opaque colour.
void append_surface_paint(std::string& out, std::string_view selector,
                          const json::Value* component);
// "--ravu-ground:%s;" when the fill is one colour that is fully opaque.
void append_ground(std::string& out, const json::Value* fill);

// The font declarations of a typography role; with the icon font after the role's own when asked.
void append_type_declarations(std::string& out, std::optional<std::string_view> role,
                              bool with_icon_font = false);
// The string elements of an array as a quoted family list joined by ","; nothing for a non-array.
void append_css_families(std::string& out, const json::Value* list);

// The design's "components" member of that name, and its "focus" member.
const json::Value* components(std::string_view name);
// A state's edge colour, and its elevation name.
std::optional<std::string> edge_of(const json::Value* state);
std::optional<std::string_view> elevation_of(const json::Value* state);

// The component rule families of a custom design, in their order.
void append_component_rules(std::string& out);

}  // namespace ravu::native::style
