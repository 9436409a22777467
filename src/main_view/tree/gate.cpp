/*
 * Builds the centred sign-in page, with the logo, the tagline, an error banner bound to gate_error
 * and one sign-in button.
 */
#include "src/main_view/tree/regions.hpp"

namespace zarno::main_view::tree {

using namespace ravu::ui::nodes;
using ravu::ui::prop;

// The desk and phone buttons differ just in id; both fire sign_in. The spacers at both ends share
// the spare height.
Node gate() {
  return column(
      gap("section"), ravu::ui::centered(), prop("grow", 1), spacer(),
      app_icon(prop("size", "logo")), text("zarno").id("wordmark").style("display"),
      text("Your mail, one quiet stream.", prop("tone", "muted")).id("tagline"),
      banner(input::gate_error).id("gate-error"),
      by(input::form,
         {{"desk", pressed(button("Sign in", prop("emphasis", "primary")).id("sign-in-desk"),
                           Action::sign_in)},
          {"phone", pressed(button("Sign in", prop("emphasis", "primary")).id("sign-in"),
                            Action::sign_in)}}),
      spacer());
}

}  // namespace zarno::main_view::tree
