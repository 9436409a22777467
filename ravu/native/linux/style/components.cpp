/*
 * Appends CSS text to one string, with sizes, colours and looks per state read from the design's
 * component documents. append_component_rules runs one builder after another, and the order of
 * what they write matters: of two equally specific rules, the later one wins. Lengths read from a
 * component go through scaled, so that they follow the metrics scale, and then through px. Many
 * rules are built in pieces: a selector and brace are written, helpers add declarations, and a
 * later piece closes the brace.
 */
#include <algorithm>
#include <array>
#include <format>
#include <iterator>

#include "ravu/native/linux/style/colours.hpp"
#include "ravu/native/linux/style/queries.hpp"
#include "ravu/native/linux/style/rules.hpp"

// The rules of a custom design's components: buttons, row menu buttons, choice marks, fields,
// list rows and menus, surfaces and elevations, the segmented control, the slider, badges and the
// meter.
namespace ravu::native::style {

namespace {

using Out = std::back_insert_iterator<std::string>;

// Each pair joins a state's name in the design to the pseudo-class that selects it. Loops over
// such a table write their rules in its order, so "disabled" stands last to win over a hover of
// equal specificity.
constexpr States kButtonStates{{"rest", ""},           {"focus", ":focus-visible"},
                               {"hover", ":hover"},    {"selected", ":checked"},
                               {"pressed", ":active"}, {"disabled", ":disabled"}};
// List rows report selection as :selected, where buttons and check marks use :checked.
constexpr States kListStates{{"rest", ""},           {"focus", ":focus-visible"},
                             {"hover", ":hover"},    {"selected", ":selected"},
                             {"pressed", ":active"}, {"disabled", ":disabled"}};
// There is no "selected" here: append_segmented_rules paints that look on a separate indicator,
// and append_slider_rules paints it on the ticks already reached.
constexpr States kSegmentStates{{"rest", ""},
                                {"focus", ":focus-visible"},
                                {"hover", ":hover"},
                                {"pressed", ":active"},
                                {"disabled", ":disabled"}};
constexpr States kFieldStates{{"rest", ""}, {"hover", ":hover"}};
// Kept apart from the other field states so that append_field_rules can write its focus rules
// between the two groups.
constexpr States kFieldDisabled{{"disabled", ":disabled"}};
constexpr States kChoiceStates{
    {"rest", ""}, {"hover", ":hover"}, {"selected", ":checked"}, {"disabled", ":disabled"}};
// Tiles take only their selected look through this table. Their resting look comes from the card
// surface, and their hover is laid over it.
constexpr States kTileStates{{"selected", ":selected"}};
constexpr States kPressableStates{{"hover", ":hover"}, {"pressed", ":active"}};

// Icons count directly in the button or deeper, but not through a popover child, so the contents
// of an open popover do not take the button's icon look.
constexpr IconForm kButtonIcons{
    "--ravu-button-icon",
    {">.ravu-lucide", ">:not(popover) .ravu-lucide", ">image", ">:not(popover) image"}};
// An icon whose parent is toned is left out, so that the row's icon colour does not replace its
// tone.
constexpr IconForm kListIcons{"--ravu-row-icon",
                              {" :not(.ravu-toned)>.ravu-lucide", " :not(.ravu-toned)>image"}};
constexpr IconForm kFieldIcons{"--ravu-field-icon", {" image", " .ravu-lucide"}};
constexpr IconForm kSegmentIcons{"--ravu-segment-icon", {" .ravu-lucide", " image"}};

// In these patterns {v} is the place of the variant's name and {s} that of the state's suffix:
// "primary" with ":hover" gives ".ravu-custom button.ravu-button-primary:hover".
constexpr std::string_view kButton = ".ravu-custom button.ravu-button-{v}{s}";
constexpr std::string_view kField = ".ravu-custom .ravu-field-{v}{s}";
constexpr std::string_view kListRow = ".ravu-custom .ravu-list listview>row{s}";
constexpr std::string_view kTile = ".ravu-custom .ravu-list gridview>child{s}";
constexpr std::string_view kPressable = ".ravu-custom .ravu-pressable{s}";
constexpr std::string_view kQuietPress = ".ravu-custom .ravu-quiet-press{s}";
constexpr std::string_view kKeyStop = ".ravu-custom .ravu-key-stop{s}";
constexpr std::string_view kMenuEntry = ".ravu-custom.ravu-menu modelbutton{s}";
constexpr std::string_view kDropDownRow = ".ravu-custom dropdown popover listview>row{s}";
constexpr std::string_view kSegment = ".ravu-custom ravu-segments>toggle-group>toggle{s}";
// Sliders with ticks are left out: their trough is cleared, and append_slider_rules draws the
// track behind the marks.
constexpr std::string_view kSliderTrack =
    ".ravu-custom scale.ravu-slider:not(.ravu-ticks){s}>trough";
constexpr std::string_view kSliderFill = ".ravu-custom scale.ravu-slider{s} highlight";
constexpr std::string_view kSliderKnob = ".ravu-custom scale.ravu-slider{s}>trough>slider";
constexpr std::string_view kSliderTick = ".ravu-custom scale.ravu-ticks{s}>marks.bottom indicator";

// Adwaita dims disabled widgets with a filter. Clearing it leaves the design's opacity as the only
// dimming.
constexpr std::string_view kDisabled = "filter:none;opacity:var(--ravu-opacity-disabled);";

// A missing key counts as 0, so the caller's declaration is still written, with a zero length. At
// a scale of 1.25 a height of 32 gives 40.
double scaled(const json::Value* object, std::string_view key) {
  return number_or(object, key, 0) * metrics_scale();
}

// Calls f(name, variant) for each member of the component that is an object named by a category
// name, in member order.
template <class F>
void for_each_variant(const json::Value* component, F f) {
  auto* object = component ? component->if_object() : nullptr;
  if (object == nullptr) return;
  for (const auto& entry : *object) {
    // The name becomes part of a class selector, so a key that is not a category name must not get
    // through. Members that are not objects, such as a plain number next to the variants, are
    // passed over too.
    if (entry.value().is_object() && category_name(entry.key()))
      f(std::string_view(entry.key()), &entry.value());
  }
}

// Each variant gets its boxes for three sizes, then its header bar form, then its states and its
// focus ring. The size with the empty name is the ordinary one and adds no class.
void append_button_rules(std::string& out) {
  struct Size {
    std::string_view name, suffix;
  };
  constexpr std::array<Size, 3> sizes{
      {{"", ""}, {"compact", ".ravu-compact"}, {"small", ".ravu-small"}}};
  for_each_variant(components("button"), [&](std::string_view name, const json::Value* variant) {
    for (const auto& size : sizes) {
      // A size that the variant does not define still gets its rules; the lengths worked out here
      // then come from the variant itself.
      auto* sized = size.name.empty() ? nullptr : object_member(variant, size.name);
      auto* source = sized ? sized : variant;
      std::format_to(Out(out), ".ravu-custom button.ravu-button-{}{}{{", name, size.suffix);
      append_component_box(out, variant, size.name);
      // What the vertical padding leaves of the height. As min-width of an image button without
      // side padding it makes the button square: height 32 with padding 6 leaves 20. The floor of
      // 0 matters because CSS rejects a negative minimum.
      double content = std::max(0.0, scaled(source, "height") - 2 * scaled(source, "padding-y"));
      // Doubled braces are literal ones in a format string; the first pair closes the rule opened
      // before append_component_box. The icon size is written twice because lucide icons are sized
      // as text and images by -gtk-icon-size.
      std::format_to(
          Out(out),
          "}}.ravu-custom button.ravu-button-{0}{1}.image-button"
          "{{min-width:{2};padding-left:0;padding-right:0;}}"
          ".ravu-custom button.ravu-button-{0}{1}>.ravu-lucide,"
          ".ravu-custom button.ravu-button-{0}{1}>:not(popover) .ravu-lucide{{font-size:{3};}}"
          ".ravu-custom button.ravu-button-{0}{1}>image,"
          ".ravu-custom button.ravu-button-{0}{1}>:not(popover) image{{-gtk-icon-size:{3};}}"
          ".ravu-custom button.ravu-button-{0}{1}>.ravu-face,"
          ".ravu-custom button.ravu-button-{0}{1}>:not(popover) .ravu-face{{border-spacing:{4};}}",
          name, size.suffix, px(content), px(scaled(source, "icon-size")),
          px(scaled(source, "gap")));
    }
    // The extra headerbar element makes this more specific than the ordinary size's rule above, so
    // the bar's control height takes over. The vertical padding goes to zero because min-height
    // does not include it.
    std::format_to(Out(out),
                   "headerbar.ravu-custom button.ravu-button-{0}"
                   "{{min-height:{1};padding-top:0;padding-bottom:0;}}"
                   "headerbar.ravu-custom button.ravu-button-{0}.image-button{{min-width:{1};}}",
                   name, px(metric("bar.control-height")));
    StateIcons icons(kButtonIcons, object_member(variant, "rest"));
    append_component_states(out, variant, kButtonStates, {kButton}, name, icons, true);
    append_focus_ring(out, {kButton}, name);
  });
}

// This has to follow append_button_rules: the .image-button selectors there have the same
// specificity, three classes and one element, so only the later position lets the accessory size
// win.
void append_row_menu_buttons(std::string& out) {
  std::format_to(
      Out(out),
      ".ravu-custom .ravu-row-menu>button,.ravu-custom .ravu-row-menu>button.image-button"
      "{{min-height:{0};min-width:{0};padding-left:0;padding-right:0;}}",
      px(metric("accessory.size")));
}

void append_choice_rules(std::string& out) {
  struct Mark {
    std::string_view name, node;
  };
  // Pairs the component's name in the design with the CSS node that GTK gives the mark inside a
  // check button.
  constexpr std::array<Mark, 2> marks{{{"checkbox", "check"}, {"radio", "radio"}}};
  auto* choice = components("choice");
  for (const auto& mark : marks) {
    auto* component = object_member(choice, mark.name);
    if (component == nullptr) continue;
    double height = scaled(component, "height");
    // One height serves both directions, which makes the mark square. The rule stays open for the
    // radius.
    std::format_to(Out(out),
                   ".ravu-custom checkbutton.ravu-choice>{}{{min-width:{};min-height:{};padding:0;"
                   "border:none;-gtk-icon-size:{};",
                   mark.node, px(height), px(height), px(scaled(component, "icon-size")));
    append_radius_of(out, component);
    out += '}';
    for (const auto& [name, suffix] : kChoiceStates) {
      auto* state = object_member(component, name);
      if (state == nullptr) continue;
      // The selected state is the mark's own checked state; the others are the check button's.
      bool on_mark = name == "selected";
      // Hover thus gives "checkbutton.ravu-choice:hover>check", while selected gives
      // "checkbutton.ravu-choice>check:checked".
      std::format_to(Out(out), ".ravu-custom checkbutton.ravu-choice{}>{}{}{{",
                     on_mark ? "" : suffix, mark.node, on_mark ? suffix : "");
      append_component_fill(out, member(state, "fill"));
      append_component_shadow(out, edge_of(state), elevation_of(state));
      if (auto icon = component_color(member(state, "icon")))
        std::format_to(Out(out), "color:{};", *icon);
      out += '}';
      // The text belongs to the check button and not to its mark, so its colour needs a rule
      // outside the one just closed. The class carries the mark's name, because check boxes and
      // radios share .ravu-choice.
      if (auto text = component_color(member(state, "text")))
        std::format_to(Out(out), ".ravu-custom checkbutton.ravu-choice-{}{}{{color:{};}}",
                       mark.name, suffix, *text);
    }
  }
}

void append_field_rules(std::string& out) {
  // One focus edge serves both kinds of field. It is empty when the design names no usable colour.
  auto edge = component_color(member(components("focus"), "field-edge"));
  auto* fields = components("field");
  for (std::string_view name : {"text", "search"}) {
    auto* field = object_member(fields, name);
    if (field == nullptr) continue;
    std::format_to(Out(out), ".ravu-custom .ravu-field-{}{{", name);
    append_component_box(out, field);
    append_type_declarations(out, string_member(field, "type"));
    std::format_to(Out(out), "}}.ravu-custom .ravu-field-{} image{{-gtk-icon-size:{};}}", name,
                   px(scaled(field, "icon-size")));
    StateIcons icons(kFieldIcons, object_member(field, "rest"));
    append_component_states(out, field, kFieldStates, {kField}, name, icons, true);
    // While the focus is inside, the field drops its ring and shows the focus edge instead. Edge
    // and elevation are layers of one shadow, so the state's elevation is given again here; a rule
    // with the edge alone would remove it.
    for (const auto& [state, suffix] : kFieldStates) {
      std::format_to(Out(out), ".ravu-custom .ravu-field-{}{}:focus-within{{{}", name, suffix,
                     kNoRing);
      append_component_shadow(out, edge, elevation_of(object_member(field, state)));
      out += '}';
    }
    append_component_states(out, field, kFieldDisabled, {kField}, name, icons, true);
  }
}

// The colour under a pressable: the fill's own colour, or its first gradient stop's.
std::string pressable_color(const json::Value* fill) {
  const json::Value* source = fill;
  if (auto* gradient = member(fill, "gradient")) {
    auto* stops = gradient->if_array();
    // A gradient takes precedence over the fill's own colour. A stop list that is empty or not an
    // array leaves no source, which ends as "transparent".
    source = stops && !stops->empty() ? member(&(*stops)[0], "color") : nullptr;
  }
  return component_color(source).value_or("transparent");
}

// Covers both views of a list, rows in a listview and tiles in a gridview, and also the pressable
// boxes outside lists that borrow the row's colours. Within each group the general rule comes
// first and its exceptions follow.
void append_list_rules(std::string& out, const json::Value* list) {
  // Clipping and placing the background by the border box lets the fill run under the border up to
  // the rounded edge.
  out +=
      ".ravu-custom .ravu-list listview>row,.ravu-custom .ravu-list gridview>child"
      "{background-clip:border-box;background-origin:border-box;";
  append_radius_of(out, list);
  // The rows of a navigation sidebar are left out of the minimum height. The padding goes on the
  // item inside the row and not on the row itself.
  std::format_to(Out(out),
                 "}}.ravu-custom .ravu-list listview:not(.navigation-sidebar)>row,"
                 ".ravu-custom .ravu-list gridview>child{{min-height:{};}}"
                 ".ravu-custom .ravu-item{{padding:{} {};}}",
                 px(scaled(list, "height")), px(scaled(list, "padding-y")),
                 px(scaled(list, "padding-x")));
  out += ".ravu-custom .ravu-list listview>row{";
  append_type_declarations(out, string_member(list, "type"));
  out += '}';
  StateIcons row_icons(kListIcons, object_member(list, "rest"));
  append_component_states(out, list, kListStates, {kListRow}, "list", row_icons, true);
  // A row that slid under a pointer at rest is not lit by it.
  out +=
      ".ravu-custom .ravu-list.ravu-pointer-resting listview>row:hover:not(:selected)"
      "{background-color:transparent;background-image:none;}";
  append_focus_ring(out, {kListRow}, "list");
  // The toolkit marks every widget around the focus as showing it: a row that holds the control
  // with the keyboard, such as a switch, leaves the one ring to that control.
  std::format_to(Out(out), ".ravu-custom .ravu-list listview>row:focus-visible:not(:focus){{{}}}",
                 kNoRing);
  // The scroller clips at the list's top and bottom edges: the first and the last row keep the
  // room their ring takes beyond them.
  const double ring = scaled(components("focus"), "ring-width");
  // The "gap.ring" metric decides this room, and the ring's own width stands in when the metric is
  // not set.
  std::format_to(Out(out),
                 ".ravu-custom .ravu-list listview{{padding-top:{0};padding-bottom:{0};}}",
                 px(metric("gap.ring", ring)));
  // A list without a surface of its own inside a popover runs its rows to the scroller's sides,
  // which clip a ring drawn outside them: there the ring is drawn within the row.
  std::format_to(Out(out),
                 ".ravu-custom popover .ravu-list.ravu-surfaceless listview>row:focus-visible{{"
                 "outline-offset:-{};}}",
                 px(scaled(components("focus"), "ring-width")));
  // The floating row menu repeats the row's fill state by state, so that it changes together with
  // the row behind it.
  for (const auto& [state, suffix] : kListStates) {
    std::format_to(Out(out), ".ravu-custom .ravu-list listview>row{} .ravu-row-menu-floating{{",
                   suffix);
    append_component_fill_image(out, member(object_member(list, state), "fill"));
    out += '}';
  }
  // Tiles rest on the look of the card surface, not on that of a row. Without a card surface no
  // resting rule is written for them.
  auto* card_rest = object_member(object_member(components("surface"), "card"), "rest");
  StateIcons tile_icons(kListIcons, card_rest);
  if (card_rest != nullptr) {
    append_component_selector(out, {kTile}, "card", "");
    out += '{';
    append_component_paint(out, card_rest);
    tile_icons.declare(out, card_rest);
    out += '}';
    tile_icons.append_icon_rule(out, card_rest, {kTile}, "card", "");
  }
  // The hover goes on as a background image, which leaves the card's background colour in place
  // beneath it.
  out += ".ravu-custom .ravu-list gridview>child:hover{";
  append_component_fill_image(out, member(object_member(list, "hover"), "fill"));
  // The additional classes make these outrank the hover rule just written: a lit tile shows
  // --ravu-lit and a plain one no hover image. Under a resting pointer a tile loses its hover,
  // unless it is selected.
  out +=
      "}.ravu-custom .ravu-list gridview>child.ravu-row-lit:hover"
      "{background-image:image(var(--ravu-lit));}"
      ".ravu-custom .ravu-list gridview>child.ravu-row-plain:hover{background-image:none;}"
      ".ravu-custom .ravu-list.ravu-pointer-resting gridview>child:hover:not(:selected)"
      "{background-color:transparent;background-image:none;}";
  // Written after the hover rule, with which it ties in specificity, so that a selected tile under
  // the pointer keeps its selected look.
  append_component_states(out, list, kTileStates, {kTile}, "list", tile_icons, false);
  // A metric that is not set reads as -1 and writes nothing, while 0 is a real value and is
  // written. The rule arrives as a run-time text, which std::format does not take, hence
  // std::vformat; its arguments must be lvalues, hence the named length.
  auto grid_rule = [&](std::string_view name, std::string_view rule) {
    double value = metric(name, -1);
    if (value < 0) return;
    auto length = px(value);
    out += std::vformat(rule, std::make_format_args(length));
  };
  // Once border-spacing sets the gap, the tiles' own margins are cleared, since they would add to
  // it.
  grid_rule("grid.gap",
            ".ravu-custom .ravu-list gridview.ravu-grid{{border-spacing:{0};}}"
            ".ravu-custom .ravu-list gridview.ravu-grid>child{{margin:0;}}");
  grid_rule("grid.padding",
            ".ravu-custom .ravu-list gridview.ravu-grid,"
            ".ravu-custom .ravu-list.ravu-surfaceless gridview.ravu-grid{{padding:{0};}}");
  // The padding moves from the tile to the item inside it, so that the two do not add up.
  grid_rule("grid.tile-padding",
            ".ravu-custom .ravu-list gridview.ravu-grid>child{{padding:0;}}"
            ".ravu-custom .ravu-list gridview.ravu-grid .ravu-item{{padding:{0};}}");
  grid_rule("grid.tile-radius",
            ".ravu-custom .ravu-list gridview.ravu-grid>child{{border-radius:{0};}}");
  // A pressable gets one flat colour per state. A gradient is reduced to its first stop, and a
  // state without a fill gives "transparent".
  for (const auto& [state, suffix] : kPressableStates) {
    std::format_to(Out(out), ".ravu-custom .ravu-pressable{}{{background-color:{};}}", suffix,
                   pressable_color(member(object_member(list, state), "fill")));
  }
  append_focus_ring(out, {kPressable}, "list");
  append_focus_ring(out, {kQuietPress}, "list");
  // A box that holds the keyboard in its own right is ringed as a pressable is.
  append_focus_ring(out, {kKeyStop}, "list");
  // As with a list's rows: a pressable around the control with the keyboard (a button on a card,
  // the open list of choices that hangs from a row) leaves the one ring to that control.
  std::format_to(Out(out),
                 ".ravu-custom .ravu-pressable:focus-visible:not(:focus),"
                 ".ravu-custom .ravu-quiet-press:focus-visible:not(:focus),"
                 ".ravu-custom .ravu-key-stop:focus-visible:not(:focus){{{}}}",
                 kNoRing);
}

// Restyles the rows of lists that carry the variant's class. The base box comes first, then one
// rule per state, each followed by the matching rule for the floating row menu.
void append_row_variant(std::string& out, std::string_view name, const json::Value* row) {
  auto selector = std::format(".ravu-custom .ravu-list.ravu-rows-{}", name);
  // The name is already part of this pattern, so only the state's suffix is left to fill in.
  auto pattern = selector + " listview>row{s}";
  std::format_to(Out(out),
                 "{} listview>row{{background-clip:border-box;background-origin:border-box;",
                 selector);
  append_radius_of(out, row);
  std::format_to(Out(out), "min-height:{};}}{} .ravu-item{{padding:{} {};}}",
                 px(scaled(row, "height")), selector, px(scaled(row, "padding-y")),
                 px(scaled(row, "padding-x")));
  std::format_to(Out(out), "{} listview>row{{", selector);
  append_type_declarations(out, string_member(row, "type"));
  out += '}';
  auto* rest = object_member(row, "rest");
  // Every such row is also a list row, whose rest rule gives it the icons' colour when it has one.
  auto* list_rest = object_member(object_member(components("row"), "list"), "rest");
  StateIcons icons(kListIcons, rest, component_color(member(list_rest, "icon")).has_value());
  for (const auto& [state_name, suffix] : kListStates) {
    auto* own = object_member(row, state_name);
    // A state that the variant does not define is written out with its rest look, at a higher
    // specificity than the same state of the plain list row.
    auto* state = own ? own : rest;
    if (state) {
      append_component_selector(out, {pattern}, name, suffix);
      out += '{';
      append_component_paint(out, state);
      if (state_name == "disabled") out += kDisabled;
      icons.declare(out, state);
      out += '}';
      icons.append_icon_rule(out, state, {pattern}, name, suffix);
    }
    // Written even when the variant has neither this state nor a rest look, so the menu's rule
    // does not depend on the row's.
    std::format_to(Out(out), "{} listview>row{} .ravu-row-menu-floating{{", selector, suffix);
    append_component_fill_image(out, member(state, "fill"));
    out += '}';
  }
  append_focus_ring(out, {pattern}, name);
}

void append_menu_rules(std::string& out, const json::Value* menu) {
  // Entries of popover menus and rows of drop-down lists share one box and one set of looks, so
  // that both kinds of menu match.
  out += ".ravu-custom.ravu-menu modelbutton,.ravu-custom dropdown popover listview>row{";
  out += kNoRing;
  append_component_box(out, menu);
  std::format_to(Out(out), "border-spacing:{};}}", px(scaled(menu, "gap")));
  auto type = string_member(menu, "type");
  out += ".ravu-custom.ravu-menu modelbutton{";
  append_type_declarations(out, type, true);
  out += "}.ravu-custom dropdown popover listview>row{";
  append_type_declarations(out, type);
  out += '}';
  StateIcons entry_icons(kListIcons, object_member(menu, "rest"));
  // The two differ in how GTK reports a choice: a menu entry is :checked and a drop-down row is
  // :selected. Hence the same looks are written from two state tables.
  append_component_states(out, menu, kButtonStates, {kMenuEntry}, "menu", entry_icons, true);
  StateIcons row_icons(kListIcons, object_member(menu, "rest"));
  append_component_states(out, menu, kListStates, {kDropDownRow}, "menu", row_icons, true);
}

void append_row_rules(std::string& out) {
  auto* rows = components("row");
  // The plain list goes before the variants. A variant's resting selector ties with the list's
  // hover selector, at three classes and two elements each, and wins only by coming later.
  if (auto* list = object_member(rows, "list")) append_list_rules(out, list);
  for_each_variant(rows, [&](std::string_view name, const json::Value* row) {
    // "menu" is not left out here, so it also yields the row class ravu-rows-menu, besides the
    // menu rules below.
    if (name != "list" && name != "selection-mark") append_row_variant(out, name, row);
  });
  if (auto* mark = object_member(rows, "selection-mark")) {
    if (auto colour = component_color(member(mark, "color"))) {
      // The mark is hidden through opacity, so it keeps its space and the row's content does not
      // shift when the selection changes.
      std::format_to(Out(out),
                     ".ravu-custom .ravu-selection-mark{{min-width:{};min-height:{};"
                     "border-radius:{};background-color:{};opacity:0;}}"
                     ".ravu-custom .ravu-list listview>row:selected .ravu-selection-mark"
                     "{{opacity:1;}}",
                     px(scaled(mark, "width")), px(scaled(mark, "height")),
                     px(scaled(mark, "radius")), *colour);
    }
  }
  if (auto* menu = object_member(rows, "menu")) append_menu_rules(out, menu);
}

// With neither edge nor elevation the answer is a shadow that paints nothing. Unlike "none", it
// may stand in a comma-separated list next to other shadows.
std::string shadow_list(const std::optional<std::string>& edge,
                        std::optional<std::string_view> elevation) {
  std::string list;
  if (!append_shadow_list(list, edge, elevation)) list = "0 0 transparent";
  return list;
}

// A card gets its shadow in one of two ways. An ordinary card has box-shadow set directly, while a
// .ravu-box gets variables: --ravu-box-top for the edge and --ravu-box-lift for the elevation, so
// that each can be changed without repeating the other.
void append_surface_rules(std::string& out) {
  auto* surfaces = components("surface");
  for_each_variant(surfaces, [&](std::string_view name, const json::Value* surface) {
    auto* rest = member(surface, "rest");
    // Filled cards are left out so that the surface's fill does not replace their own.
    std::format_to(Out(out), ".ravu-custom .ravu-card.ravu-surface-{}:not(.ravu-filled){{", name);
    append_component_fill(out, member(rest, "fill"));
    append_ground(out, member(rest, "fill"));
    std::format_to(Out(out), "}}.ravu-custom .ravu-card.ravu-surface-{}:not(.ravu-box){{", name);
    auto edge = edge_of(rest);
    append_component_shadow(out, edge, elevation_of(rest));
    out += '}';
    if (auto text = component_color(member(rest, "text")))
      std::format_to(Out(out), ".ravu-custom .ravu-card.ravu-surface-{}{{color:{};}}", name, *text);
    // The edge is an inset shadow one pixel wide, so it takes no room in the layout. A surface
    // without an edge still sets the variable, to a shadow that paints nothing.
    std::format_to(Out(out),
                   ".ravu-custom .ravu-box.ravu-edge-card.ravu-surface-{}{{--ravu-box-top:{};}}",
                   name, edge ? std::format("inset 0 0 0 1px {}", *edge) : "0 0 transparent");
    // Shaded boxes have to be excluded: with four classes this selector would otherwise outrank
    // the .ravu-shadow- rules below, which have three.
    std::format_to(
        Out(out), ".ravu-custom .ravu-box.ravu-surface-{}:not(.ravu-shaded){{--ravu-box-lift:{};}}",
        name, shadow_list(std::nullopt, elevation_of(rest)));
  });
  auto* focus = components("focus");
  // The focus edge replaces the whole shadow of an ordinary card, but only the top variable of a
  // box, which therefore keeps its lift. Attention surfaces are excluded because this more
  // specific rule would remove their glow.
  if (auto edge = component_color(member(focus, "field-edge"))) {
    std::format_to(
        Out(out),
        ".ravu-custom .ravu-card.ravu-focus-ring:not(.ravu-surface-attention)"
        ":not(.ravu-box):focus-within{{box-shadow:inset 0 0 0 1px {0};}}"
        ".ravu-custom .ravu-box.ravu-edge-card.ravu-focus-ring"
        ":not(.ravu-surface-attention):focus-within{{--ravu-box-top:inset 0 0 0 1px {0};}}",
        *edge);
  }
  // There are three cases. Without "line-edge" nothing is written, and a usable colour marks the
  // focused line. A value that gives no colour puts the line back to its default edge, or to none
  // when it is the last line in a card.
  if (auto* line = member(focus, "line-edge")) {
    if (auto colour = component_color(line)) {
      std::format_to(
          Out(out),
          ".ravu-custom .ravu-line.ravu-line-caret:focus-within{{border-bottom-color:{};}}",
          *colour);
    } else {
      out +=
          ".ravu-custom .ravu-line.ravu-line-caret:focus-within"
          "{border-bottom-color:var(--ravu-line-default);}"
          ".ravu-native-root .ravu-card>*>.ravu-line.ravu-line-caret:last-child"
          "{border-bottom-color:transparent;}";
    }
  }
  auto* attention = member(object_member(surfaces, "attention"), "rest");
  if (attention && string_member(attention, "elevation") != "none") {
    if (auto edge = edge_of(attention)) {
      // The glow is a pair of shadows thrown 10px down and 10px up, drawn in by a spread of -18px.
      // The box form sets only the lift, because its edge already comes from the --ravu-box-top
      // rule in the loop above.
      std::format_to(Out(out),
                     ".ravu-custom .ravu-card.ravu-surface-attention:not(.ravu-box){{box-shadow:"
                     "inset 0 0 0 1px {0},0 10px 32px -18px {0},0 -10px 32px -18px {0};}}"
                     ".ravu-custom .ravu-box.ravu-edge-card.ravu-surface-attention{{"
                     "--ravu-box-lift:0 10px 32px -18px {0},0 -10px 32px -18px {0};}}",
                     *edge);
    }
  }
  // Pairs a surface with the selector of the node that carries its look. For popovers and menus
  // that is the inner contents node, not the popover itself.
  struct Floating {
    std::string_view variant, selector;
  };
  constexpr std::array<Floating, 4> floating{{{"popover", ".ravu-custom.ravu-surface contents"},
                                              {"menu", ".ravu-custom.ravu-menu contents"},
                                              {"dialog", ".ravu-custom .ravu-dialog"},
                                              {"toast", ".ravu-custom toast"}}};
  for (const auto& [variant, selector] : floating) {
    auto* surface = object_member(surfaces, variant);
    if (surface == nullptr) continue;
    append_surface_paint(out, selector, surface);
    std::format_to(Out(out), "{}{{padding:{} {};", selector, px(scaled(surface, "padding-y")),
                   px(scaled(surface, "padding-x")));
    append_radius_of(out, surface);
    append_type_declarations(out, string_member(surface, "type"));
    out += '}';
  }
  // The outline is always there. The raised elevation is joined with its comma only when the
  // design yields one, since a trailing comma would make the whole declaration invalid.
  out += ".ravu-custom.ravu-floating{box-shadow:0 0 0 1px var(--ravu-line-strong)";
  std::string raised;
  if (append_shadow_list(raised, std::nullopt, "raised")) out += "," + raised;
  out += ";}";
  // Each named elevation becomes a class that changes only the lift of a box. The names go into
  // selectors, so they pass the same check as variant names.
  auto* elevations = member(design_style(), "elevations");
  if (auto* object = elevations ? elevations->if_object() : nullptr) {
    for (const auto& entry : *object) {
      std::string_view name = entry.key();
      if (!category_name(name)) continue;
      std::format_to(Out(out), ".ravu-custom .ravu-box.ravu-shadow-{}{{--ravu-box-lift:{};}}", name,
                     shadow_list(std::nullopt, name));
    }
  }
}

void append_segmented_rules(std::string& out) {
  auto* segmented = components("segmented");
  auto* group = object_member(segmented, "group");
  auto* segment = object_member(segmented, "segment");
  // Both parts are required, because the sizes below combine the group's padding with the
  // segment's measures.
  if (group == nullptr || segment == nullptr) return;
  append_surface_paint(out, ".ravu-custom ravu-segments", group);
  out += ".ravu-custom ravu-segments{";
  append_radius_of(out, group);
  double group_padding = scaled(group, "padding-y");
  // min-height does not include the padding, so the padding is taken off first: a group of height
  // 36 with padding 3 gets 36 - 2 * 3 = 30.
  std::format_to(Out(out),
                 "}}.ravu-custom ravu-segments>toggle-group{{min-height:{};padding:{} {};}}",
                 px(std::max(0.0, scaled(group, "height") - 2 * group_padding)), px(group_padding),
                 px(scaled(group, "padding-x")));
  double height = scaled(segment, "height");
  double padding = scaled(segment, "padding-y");
  // The minimum width is the full height, without the padding taken off, so that a segment with
  // only an icon is at least as wide as it is high.
  std::format_to(Out(out),
                 ".ravu-custom ravu-segments>toggle-group>toggle{{min-height:{};min-width:{};"
                 "padding:{} {};border-spacing:{};",
                 px(std::max(0.0, height - 2 * padding)), px(height), px(padding),
                 px(scaled(segment, "padding-x")), px(scaled(segment, "gap")));
  append_radius_of(out, segment);
  append_type_declarations(out, string_member(segment, "type"));
  // In a header bar the group's padding comes out of the bar's control height: 34 with padding 3
  // leaves 28 for the toggles. Their own vertical padding is dropped, as it would push the group
  // beyond the bar's height.
  std::format_to(Out(out),
                 "}}headerbar.ravu-custom ravu-segments>toggle-group,"
                 "headerbar.ravu-custom ravu-segments>toggle-group>toggle{{min-height:{0};}}"
                 "headerbar.ravu-custom ravu-segments>toggle-group>toggle"
                 "{{min-width:{0};padding-top:0;padding-bottom:0;}}",
                 px(std::max(0.0, metric("bar.control-height") - 2 * group_padding)));
  auto icon = px(scaled(segment, "icon-size"));
  std::format_to(Out(out),
                 ".ravu-custom ravu-segments>toggle-group>toggle image{{-gtk-icon-size:{0};}}"
                 ".ravu-custom ravu-segments>toggle-group>toggle .ravu-lucide{{font-size:{0};}}",
                 icon);
  StateIcons icons(kSegmentIcons, object_member(segment, "rest"));
  append_component_states(out, segment, kSegmentStates, {kSegment}, "segment", icons, true);
  append_focus_ring(out, {kSegment}, "segment");
  // The selected look is painted on the indicator, a widget of its own. The checked toggle
  // therefore gives up its background and shadow, which would cover or double the indicator, and
  // takes only the text and icon colours.
  auto* selected = member(segment, "selected");
  out += ".ravu-custom .ravu-segment-indicator{";
  append_component_paint(out, selected);
  append_radius_of(out, segment);
  out += "}.ravu-custom ravu-segments>toggle-group>toggle:checked{background:none;box-shadow:none;";
  if (auto text = component_color(member(selected, "text")))
    std::format_to(Out(out), "color:{};", *text);
  icons.declare(out, selected);
  out += '}';
  icons.append_icon_rule(out, selected, {kSegment}, "segment", ":checked");
}

// Sizes come first and the looks per state after them. A slider with ticks hides its trough and
// shows the track as the background of its marks, so the track's looks are written for both forms.
void append_slider_rules(std::string& out) {
  auto* slider = components("slider");
  auto* track = object_member(slider, "track");
  auto* fill = object_member(slider, "fill");
  auto* knob = object_member(slider, "knob");
  auto* tick = object_member(slider, "tick");
  // The margins below combine the heights of several parts, so nothing is written unless all four
  // are there.
  if (!track || !fill || !knob || !tick) return;
  double track_height = scaled(track, "height");
  double knob_height = scaled(knob, "height");
  double tick_height = scaled(tick, "height");
  std::format_to(Out(out), ".ravu-custom scale.ravu-slider>trough{{min-height:{};",
                 px(track_height));
  append_radius_of(out, track);
  std::format_to(Out(out), "}}.ravu-custom scale.ravu-slider highlight{{min-height:{};",
                 px(scaled(fill, "height")));
  append_radius_of(out, fill);
  // The margin lets a knob taller than the track overhang it evenly without stretching the trough:
  // track 4 and knob 16 give (4 - 16) / 2 = -6 on each side.
  std::format_to(Out(out),
                 "}}.ravu-custom scale.ravu-slider>trough>slider{{min-width:{0};min-height:{0};"
                 "margin:{1};transform:none;",
                 px(knob_height), px((track_height - knob_height) / 2));
  append_radius_of(out, knob);
  // The marks are pulled up until their centre meets the trough's. With track 4 and tick 8 the top
  // margin is -(4 + 8) / 2 = -6, so the marks run from -2 to 6 around the trough's 0 to 4. The
  // bottom margin is (4 - 8) / 2 = -2, and the 4px background centred in the marks lands where the
  // trough would be.
  std::format_to(
      Out(out),
      "}}.ravu-custom scale.ravu-ticks{{padding-bottom:{};}}"
      ".ravu-custom scale.ravu-ticks>trough{{background:none;box-shadow:none;}}"
      ".ravu-custom scale.ravu-ticks>marks.bottom{{margin:{} 0 {};"
      "background-size:100% {};background-position:center;background-repeat:no-repeat;}}"
      ".ravu-custom scale.ravu-ticks>marks.bottom indicator{{min-width:{};min-height:{};",
      px(2 * tick_height), px(-(track_height + tick_height) / 2),
      px((track_height - tick_height) / 2), px(track_height), px(tick_height), px(tick_height));
  append_radius_of(out, tick);
  out += '}';
  struct Part {
    const json::Value* component;
    std::string_view pattern;
  };
  for (const auto& [component, pattern] : std::array<Part, 4>{{{track, kSliderTrack},
                                                               {fill, kSliderFill},
                                                               {knob, kSliderKnob},
                                                               {tick, kSliderTick}}}) {
    for (const auto& [name, suffix] : kSegmentStates) {
      auto* state = object_member(component, name);
      if (state == nullptr) continue;
      // These patterns have no place for a variant's name, so an empty one is passed.
      append_component_selector(out, {pattern}, {}, suffix);
      out += '{';
      append_component_paint(out, state);
      out += '}';
    }
  }
  // The track drawn behind the marks has to follow the slider's states as the real trough does, so
  // each state's fill is repeated here.
  for (const auto& [name, suffix] : kSegmentStates) {
    std::format_to(Out(out), ".ravu-custom scale.ravu-ticks{}>marks.bottom{{", suffix);
    append_component_fill_image(out, member(object_member(track, name), "fill"));
    out += '}';
  }
  // The class on the mark makes this more specific than the tick's state rules above, so a tick
  // already reached keeps its selected look while the slider is hovered.
  out += ".ravu-custom scale.ravu-ticks>marks.bottom>mark.ravu-reached indicator{";
  append_component_paint(out, member(tick, "selected"));
  // Opacity on the scale covers all the parts inside it, so it is set once here; setting it on a
  // part as well would dim that part twice.
  out +=
      "}.ravu-custom scale.ravu-slider:disabled{filter:none;opacity:var(--ravu-opacity-disabled);}";
  // The ring goes around the knob and not around the whole slider.
  append_focus_ring(out, {kSliderKnob}, "knob");
}

// Badges have no states, so each variant needs only its paint, written as rules of its own, and
// one rule with its box.
void append_badge_rules(std::string& out) {
  for_each_variant(components("badge"), [&](std::string_view name, const json::Value* badge) {
    auto selector = std::format(".ravu-custom .ravu-badge.ravu-badge-{}", name);
    append_surface_paint(out, selector, badge);
    out += selector;
    out += '{';
    append_component_box(out, badge);
    out += '}';
  });
}

// The "track" member describes the trough, and the other members are variants that colour its
// filled blocks. Without a track no meter rules are written, the variants included.
void append_meter_rules(std::string& out) {
  auto* meter = components("meter");
  auto* track = object_member(meter, "track");
  if (track == nullptr) return;
  std::format_to(Out(out),
                 ".ravu-custom levelbar.ravu-meter>trough{{min-height:{};padding:0;border:none;",
                 px(scaled(track, "height")));
  append_radius_of(out, track);
  append_component_paint(out, member(track, "rest"));
  // The blocks lose their minimum sizes, margins and borders, so that the track's height alone
  // decides how thick the meter is. Empty blocks are cleared to let the trough show through.
  out +=
      "}.ravu-custom levelbar.ravu-meter>trough>block{min-height:0;min-width:0;margin:0;"
      "border:none;box-shadow:none;}"
      ".ravu-custom levelbar.ravu-meter>trough>block.empty{background:none;}";
  for_each_variant(meter, [&](std::string_view name, const json::Value* variant) {
    // The track is written above and is not a kind of filling.
    if (name == "track") return;
    std::format_to(Out(out), ".ravu-custom levelbar.ravu-meter.ravu-meter-{}>trough>block.filled{{",
                   name);
    append_component_fill(out, member(member(variant, "rest"), "fill"));
    append_radius_of(out, variant);
    out += '}';
  });
}

}  // namespace

// Appends to whatever `out` already holds. The order of the calls is part of the result where
// selectors tie, as between the buttons and the row menu buttons, so keep it when adding a
// builder.
void append_component_rules(std::string& out) {
  append_button_rules(out);
  append_row_menu_buttons(out);
  append_choice_rules(out);
  append_field_rules(out);
  append_row_rules(out);
  append_surface_rules(out);
  append_segmented_rules(out);
  append_slider_rules(out);
  append_badge_rules(out);
  append_meter_rules(out);
}

}  // namespace ravu::native::style
