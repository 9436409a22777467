/*
 * Describes the accounts section as node trees: the list of accounts, its empty page, and the page
 * of a single account. Nothing here reads the window's state: texts and flags are bound to inputs,
 * row contents to named fields, and presses and typing go out as an `Action`. `accounts_page`
 * chooses between the empty page and the list, while `account_page` joins the connection form to
 * the identities and the deletion offer. Inputs and fields therefore have to be filled elsewhere
 * under the names used here.
 */
#include "src/settings_view/tree/regions.hpp"

namespace zarno::settings_view::tree {
namespace {

using namespace ravu::ui::nodes;

// Shared by both forms of the empty page, so that their wording stays the same.
constexpr std::string_view no_accounts_text = "Add one and its mail lands in the views.";

// Gives `by_form` two versions of the same message, the first with the "-desk" button. Both
// buttons fire `add_account` and rest on `can_manage`, so a change to what the button does or when
// it is enabled belongs in both.
Node empty_accounts() {
  return column(
      gap("section"), intro("accounts-empty-about", input::page_about),
      by_form(
          group("", "",
                {icon(prop("name", glyph("at-sign", "mail-unread-symbolic"))),
                 text("No accounts yet", prop("style", "heading"), prop("align", "center"))
                     .id("no-accounts-title"),
                 text(no_accounts_text, prop("tone", "muted"), prop("align", "center"))
                     .id("no-accounts-text"),
                 pressed(button("Add account", prop("icon", glyph("plus", "list-add-symbolic")),
                                prop("emphasis", "ink-regular"), prop("enabled", input::can_manage))
                             .id("first-account-desk"),
                         Action::add_account)}),
          status(prop("title", "No accounts yet"), prop("text", no_accounts_text),
                 pressed(button("Add account", prop("emphasis", "inline"),
                                prop("enabled", input::can_manage))
                             .id("first-account"),
                         Action::add_account))
              .id("no-accounts")));
}

// A template for one row: `field` names a value that the row carries, and `account_list` lists
// those names in `rows`, so a field added here has to be added there too. `warn` is matched as the
// text "true" or "false". Both branches show the same `line`; they differ in tone and node id. The
// action is attached around the whole item, so activating the row opens the account and the
// chevron needs no action of its own.
Node account_row() {
  return fires(
      item(row(
          gap("control"), prop("align", "start"),
          avatar(prop("initials", field("initials")), prop("color", field("color")),
                 prop("width", "lead")),
          column(
              gap("tight"), prop("grow", 1), text(field("title")).id("account-title-phone"),
              text(field("email"), prop("tone", "muted")).id("account-address-phone"),
              by(field("warn"),
                 {{"true", text(field("line"), prop("tone", "warn")).id("account-line-warn-phone")},
                  {"false", text(field("line"), prop("tone", "muted")).id("account-line-phone")}})),
          icon(prop("name", glyph("chevron-right", "go-next-symbolic"))))),
      "activate", Action::open_account);
}

// The list has its own scrolling turned off because it already sits inside `scrolling`, so
// introduction, rows and button move together. The button below the rows fires `head_action` and
// follows that action's own shown and enabled inputs, unlike the empty page's button, which fires
// `add_account` and follows `can_manage`.
Node account_list() {
  return scrolling(
      accounts_offline("accounts-offline-phone"),
      {intro("accounts-about", input::page_about),
       list(prop("label", "Accounts"), prop("click-activates", true), prop("scrolls", false),
            account_row())
           .id("accounts-phone")
           .rows(input::accounts, "name",
                 {"initials", "title", "email", "warn", "line", "color", "edge"}),
       when(input::head_action_shown, pressed(button("Add account", prop("emphasis", "link"),
                                                     prop("enabled", input::head_action_enabled))
                                                  .id("add-account-row-phone"),
                                              Action::head_action))});
}

// The form for both providers, used for a new account and for one being edited. `provider` is
// switched on twice so that a single password field can stand between the server fields and the
// warning, instead of being repeated in each branch. A new provider needs a branch in both
// switches.
Node connection_fields() {
  auto field_of = [](std::string id, std::string label, std::string placeholder, InputSlot value,
                     Action action) {
    // What the box shows comes from `value` and what is typed goes out through `action`, so the
    // two have to belong to the same field. Placeholders such as "993" are hints and not values.
    // The password is built separately below because it needs `secure` and a placeholder that
    // comes from an input.
    return entry(std::move(id), std::move(label), std::move(placeholder), value, action);
  };
  // With `provider` at "imap" the order is label, email, name, four server fields, password,
  // warning. With "jmap" the session URL takes the place of the four, and an empty column without
  // a gap stands where the warning was.
  return column(
      gap("row"), when(input::account_help_shown, text(input::account_help).id("account-help")),
      fires(segmented(prop("selected", input::provider)).choices("Provider").id("provider"),
            "select", Action::provider_selected),
      field_of("account-label-phone", "Label", "work", input::account_label,
               Action::account_label_changed),
      field_of("account-email-phone", "Email", "you@example.com", input::account_email,
               Action::account_email_changed),
      field_of("account-display-phone", "Name", "Shown on the mail you send",
               input::account_display, Action::account_display_changed),
      by(input::provider,
         {{"imap", column(gap("row"),
                          field_of("imap-host-phone", "IMAP host", "imap.example.com",
                                   input::imap_host, Action::imap_host_changed),
                          field_of("imap-port-phone", "IMAP port", "993", input::imap_port,
                                   Action::imap_port_changed),
                          field_of("smtp-host-phone", "SMTP host", "smtp.example.com",
                                   input::smtp_host, Action::smtp_host_changed),
                          field_of("smtp-port-phone", "SMTP port", "587", input::smtp_port,
                                   Action::smtp_port_changed))},
          {"jmap",
           field_of("session-url-phone", "Session URL", "https://jmap.example.com/.well-known/jmap",
                    input::session_url, Action::session_url_changed)}}),
      fires(text_field(prop("label", "Password"), prop("text", input::password),
                       prop("placeholder", input::password_placeholder), prop("secure", true))
                .id("password-phone"),
            "change", Action::password_changed),
      by(input::provider,
         {{"imap", text(input::smtp_warning, prop("tone", "muted")).id("smtp-warning-phone")},
          {"jmap", column(gap("none"))}}));
}

// One row with two faces, chosen by the field `state`. Remove on the "shown" face fires
// `ask_remove_identity` and removes nothing; the Remove that does so is on the "confirm" face,
// beside the question in `ask`. The first rests on `can_manage`, the second on `manage_idle`. Edit
// has no such condition, so it can be pressed even when Remove cannot.
Node identity_row() {
  return by(
      field("state"),
      {{"shown",
        row(gap("control"),
            column(gap("tight"), prop("grow", 1),
                   row(gap("control"), text(field("name")).id("identity-name"),
                       when_field("default", badge("default", prop("tone", "muted"))
                                                 .id("identity-default-badge"))),
                   text(field("email"), prop("tone", "muted")).id("identity-email")),
            // A screen reader says the address that Edit and Remove act on.
            pressed(button("Edit", prop("emphasis", "link"), prop("description", field("email")))
                        .id("identity-edit-phone"),
                    Action::edit_identity),
            pressed(button("Remove", prop("emphasis", "danger-plain"),
                           prop("enabled", input::can_manage), prop("description", field("email")))
                        .id("identity-remove-phone"),
                    Action::ask_remove_identity))},
       {"confirm", row(gap("control"), text(field("ask"), prop("grow", 1)).id("identity-ask-phone"),
                       pressed(button("Remove", prop("emphasis", "danger"),
                                      prop("enabled", input::manage_idle))
                                   .id("identity-remove-confirm-phone"),
                               Action::remove_identity),
                       // The pressed Remove is gone: the focus waits on the safe answer.
                       pressed(button("Cancel").id("identity-remove-cancel-phone").autofocus(),
                               Action::cancel_remove_identity))}});
}

}  // namespace

// The id is a parameter because the list and the account page each place this line under an id of
// their own. `account_list` calls it before this definition, so the declaration has to come from
// the included header.
Node accounts_offline(std::string id) {
  return away_line(input::accounts_offline, "accounts can't be added or changed", std::move(id));
}

// Both trees are built up front and `accounts_shape` picks the one to show. Its values have to be
// exactly "empty" or "list", as there is no branch for another.
Node accounts_page() {
  return by(input::accounts_shape, {{"empty", empty_accounts()}, {"list", account_list()}});
}

// Serves both adding and editing. With `editing_account` false, the page is an introduction and
// the connection card; with it true, the account's head replaces the introduction, and identities
// and deletion follow the card, since both act on an account that already exists. The head reads
// the same name and email inputs as the boxes in `connection_fields`, so both places show the same
// values. The names given to the identities' `rows` have to cover every field that `identity_row`
// reads, including `state` and `ask`, which choose and fill its question.
Node account_page() {
  // The form still takes words, but Save rests: the page says why.
  return scrolling(
             accounts_offline("account-offline"),
             {by(input::editing_account,
                 {{"true",
                   group("", "",
                         {row(gap("control"),
                              avatar(prop("initials", input::account_initials),
                                     prop("color", "neutral"), prop("width", "lead")),
                              column(gap("tight"), prop("grow", 1),
                                     text(input::account_display).id("account-head-name"),
                                     text(input::account_email, prop("tone", "muted"))
                                         .id("account-head-email")),
                              by(input::provider,
                                 {{"imap", badge("IMAP").id("account-head-kind")},
                                  {"jmap", badge("JMAP").id("account-head-kind-jmap")}}))})},
                  {"false", intro("account-about", input::page_about)}}),
              column(gap("control"),
                     by_form(heading_of("Connection", "account-heading-desk"),
                             heading_of("Connection", "account-heading")),
                     card({connection_fields()})),
              when(input::editing_account,
                   group("Identities", "identities-heading-phone",
                         {repeat(identity_row())
                              .id("identities")
                              .rows(input::identities, "id",
                                    {"name", "email", "default", "state", "ask"}),
                          pressed(button("Add identity", prop("emphasis", "link"),
                                         prop("enabled", input::can_manage))
                                      .id("add-identity-phone"),
                                  Action::add_identity),
                          text("The addresses you can send as.", prop("tone", "muted"))
                              .id("identities-foot-phone")}),
                   group("", "",
                         {pressed(button("Delete account from Zarno",
                                         prop("icon", glyph("trash-2", "user-trash-symbolic")),
                                         prop("emphasis", "danger-plain"),
                                         prop("enabled", input::can_manage))
                                      .id("delete-account-offer-phone"),
                                  Action::offer_delete_account),
                          text("Deletes this account and everything Zarno stores for it. Mail at "
                               "your provider isn't changed.",
                               prop("tone", "muted"))
                              .id("delete-about-phone")}))})
      .id("account-scroll");
}

}  // namespace zarno::settings_view::tree
