/*
 * Builds the page for choosing the scheme, the look and the clock. Each control reads its selected
 * value from an input slot and fires its own action on "select"; no choice is stored here.
 */
#include "ravu/core/ui/builder.hpp"
#include "src/settings_view/tree/regions.hpp"

namespace zarno::settings_view::tree {

using namespace ravu::ui::nodes;

// Scheme and clock name a fixed set of choices, "Scheme" and "Clock", while the looks arrive as
// entries from input::looks with a "key" and a "label". The note under the scheme is fixed text;
// those for look and clock are slots, so they can change with the choice.
Node appearance_page() {
  return scrolling(
      {intro("appearance-about", input::page_about),
       group("Theme", "scheme-title-phone",
             {fires(segmented(prop("selected", input::scheme)).choices("Scheme").id("scheme-phone"),
                    "select", Action::scheme_selected),
              text("System follows your device. Light and Dark hold.", prop("tone", "muted"))
                  .id("scheme-about-phone")}),
       card({row(gap("control"), text("Look", prop("grow", 1)).id("look-row-phone"),
                 fires(dropdown(prop("label", "Look"), prop("emphasis", "plain"),
                                prop("selected", input::look),
                                ravu::ui::entries("entries", input::looks, "key", "label"))
                           .id("look-phone"),
                       "select", Action::look_selected)),
             text(input::look_about, prop("tone", "muted")).id("look-about-phone")}),
       group("Clock", "clock-title-phone",
             {fires(segmented(prop("selected", input::clock)).choices("Clock").id("clock-phone"),
                    "select", Action::clock_selected),
              text(input::clock_about, prop("tone", "muted")).id("clock-about-phone")})});
}

}  // namespace zarno::settings_view::tree
