/*
 * Builds the part of the settings where a person signs out or deletes their account. Both buttons
 * only offer: they fire Action::offer_sign_out and Action::offer_delete_me, and the dialogs in
 * dialogs.cpp fire the actions that carry it out.
 */
#include "src/settings_view/tree/regions.hpp"

namespace zarno::settings_view::tree {

using namespace ravu::ui::nodes;

// Sign out is there only while input::can_sign_out holds; deletion is always offered, though its
// button rests unless input::idle is set.
Node personal_page() {
  return column(
      gap("section"),
      when(input::can_sign_out,
           group("", "",
                 {pressed(
                      button("Sign out", prop("icon", glyph("log-out", "system-log-out-symbolic")),
                             prop("emphasis", "plain"), prop("enabled", input::idle))
                          .id("offer-sign-out-phone"),
                      Action::offer_sign_out),
                  intro("sign-out-about",
                        "This device forgets your sign-in and the mail it keeps. Your mail stays "
                        "in your accounts.")})),
      group("", "",
            {pressed(
                 button("Delete my account", prop("icon", glyph("trash-2", "user-trash-symbolic")),
                        prop("emphasis", "danger-plain"), prop("enabled", input::idle))
                     .id("offer-delete-me-phone"),
                 Action::offer_delete_me),
             intro("delete-me-about",
                   "Your workspaces and their mail copy in Zarno are deleted with it.")}));
}

}  // namespace zarno::settings_view::tree
