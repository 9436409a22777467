/*
 * Builds the two rule pages: the list of rules as cards, and the editor for one rule. The
 * functions only describe nodes; what changes at run time comes from inputs and row fields that
 * the nodes are bound to. A `repeat` takes one template (`rule_card`, `condition_row`,
 * `action_row`) and its `rows` call lists the fields that template reads by name, so a field added
 * to a template must be added to that list too. Controls hold no logic: each sends an `Action` and
 * shows whatever the inputs say next.
 */
#include "ravu/core/ui/builder.hpp"
#include "src/settings_view/tree/regions.hpp"

namespace zarno::settings_view::tree {
namespace {

using namespace ravu::ui::nodes;
using ravu::ui::entries;

// A rule's controls are alike on every card; a screen reader says the rule after each one's name.
ravu::ui::Prop of_rule() { return prop("description", field("name")); }

// Makes one of a rule card's icon-only buttons. `enabled_field` is the name of a row field, not a
// value: Move up passes "up" and Move down "down", so each card greys these by its own row. Edit
// and Delete pass nothing.
Node row_icon(std::string id, std::string label, ravu::ui::Icon icon, Action action,
              std::optional<std::string> enabled_field = std::nullopt) {
  // The label is still needed though only the icon shows: it names the button for a screen reader,
  // and `of_rule` adds the rule's name after it.
  auto node = button(std::move(label), prop("icon", std::move(icon)), prop("presentation", "icon"),
                     prop("emphasis", "plain"), of_rule());
  // Without a field name the property is left out altogether, so the button keeps the default
  // state instead of being bound to a field.
  if (enabled_field) node.add(prop("enabled", field(*enabled_field)));
  return pressed(std::move(node).id(std::move(id)), action);
}

// The template for one rule in the list. The `confirming` field swaps the row of buttons for the
// question, so a deletion takes two presses: Delete sends `ask_delete_rule`, and only the second
// button sends `delete_rule`. The first is not tied to `online_idle`, so the question can be
// opened at any time, while its confirming button, like Apply, waits for that input. Both cases
// must stay, since a card always has one of the two states.
Node rule_card() {
  return card(
      {text(field("name"), prop("style", "heading")).id("rule-name-text-phone"),
       text(field("q"), prop("tone", "muted")).id("rule-q-text-phone"),
       text(field("does")).id("rule-does-text-phone"),
       // It rests with the page's other changes while the server is away, and not while a change
       // is under way: a switch that greyed under the key would drop the keyboard.
       fires(switch_(prop("label", "Enabled"), prop("checked", field("enabled")),
                     prop("enabled", input::can_manage), of_rule())
                 .id("rule-enabled-row-phone"),
             "toggle", Action::rule_toggled),
       // The buttons wrap rather than widen a small window.
       by(field("confirming"),
          {{"false",
            row(gap("control"), prop("wrap", true),
                row_icon("rule-up-phone", "Move up", glyph("chevron-up", "pan-up-symbolic"),
                         Action::rule_up, "up"),
                row_icon("rule-down-phone", "Move down", glyph("chevron-down", "pan-down-symbolic"),
                         Action::rule_down, "down"),
                row_icon("rule-edit-phone", "Edit", glyph("pencil", "document-edit-symbolic"),
                         Action::edit_rule),
                row_icon("rule-delete-phone", "Delete", glyph("trash-2", "user-trash-symbolic"),
                         Action::ask_delete_rule),
                pressed(button("Apply to existing mail", prop("emphasis", "plain"),
                               prop("enabled", input::online_idle), of_rule())
                            .id("rule-apply-phone"),
                        Action::apply_rule))},
           {"true", row(gap("control"), prop("wrap", true),
                        text(field("ask"), prop("grow", 1)).id("rule-ask-phone"),
                        pressed(button("Delete", prop("emphasis", "danger"),
                                       prop("enabled", input::online_idle))
                                    .id("rule-delete-confirm-phone"),
                                Action::delete_rule),
                        // The row's buttons give way to the question: the keyboard goes to its
                        // harmless answer.
                        pressed(button("Cancel").id("rule-delete-cancel-phone").autofocus(),
                                Action::cancel_delete_rule))}})});
}

// The template for one condition. The kind dropdown draws on the fixed choice set "ConditionKind",
// while the view dropdown lists entries from an input. Two flags decide how `value` is edited:
// with `takes-value` true and `picks-view` false the row shows the text field, the other way round
// the dropdown of views, and with both false just the kind and Remove. Both editors are bound to
// the same field and send the same `condition_value_changed`, so whatever handles it need not know
// which was used.
Node condition_row() {
  return row(gap("control"),
             fires(dropdown(prop("label", field("kind-label")), prop("selected", field("kind")))
                       .choices("ConditionKind")
                       .id("condition-kind-phone"),
                   "select", Action::condition_kind_selected),
             when_field("takes-value", fires(text_field(prop("text", field("value")),
                                                        prop("label", field("value-label")),
                                                        prop("placeholder", field("placeholder")),
                                                        prop("label-hidden", true), prop("grow", 1))
                                                 .id("condition-value-phone"),
                                             "change", Action::condition_value_changed)),
             when_field("picks-view",
                        fires(dropdown(prop("label", field("value-label")),
                                       prop("selected", field("value")),
                                       entries("entries", input::condition_views, "key", "label"))
                                  .id("condition-view-phone"),
                              "select", Action::condition_value_changed)),
             pressed(button("Remove", prop("icon", glyph("x", "window-close-symbolic")),
                            prop("presentation", "icon"), prop("emphasis", "plain"),
                            prop("description", field("kind-label")))
                         .id("condition-remove-phone"),
                     Action::remove_condition));
}

// The template for one action of the rule. Here a single field, `target-kind`, picks the editor,
// so no two can show together: "view" gives a dropdown, "tag" a text field, and "none" an empty
// row for action types that need no target. Both editors show `target`, but they send different
// actions, `action_target_selected` and `action_tag_changed`. A new kind of target needs its own
// case here.
Node action_row() {
  return row(gap("control"),
             fires(dropdown(prop("label", field("type-label")), prop("selected", field("type")),
                            entries("entries", input::action_types, "key", "label"))
                       .id("action-type-phone"),
                   "select", Action::action_type_selected),
             by(field("target-kind"),
                {{"view", fires(dropdown(prop("label", field("target-label")),
                                         prop("selected", field("target")),
                                         entries("entries", input::rule_views, "key", "label"))
                                    .id("action-view-phone"),
                                "select", Action::action_target_selected)},
                 {"tag", fires(text_field(prop("text", field("target")),
                                          prop("label", field("target-label")),
                                          prop("placeholder", "receipts"),
                                          prop("label-hidden", true), prop("grow", 1))
                                   .id("action-tag-phone"),
                               "change", Action::action_tag_changed)},
                 {"none", row(gap("none"))}}),
             pressed(button("Remove", prop("icon", glyph("x", "window-close-symbolic")),
                            prop("presentation", "icon"), prop("emphasis", "plain"),
                            prop("description", field("title")))
                         .id("action-remove-phone"),
                     Action::remove_action));
}

// What the rules page and the rule editor say while the server is away.
Node rules_offline(std::string id) {
  // The words are a clause set into a longer sentence, so they take no capital and no full stop:
  // "Zarno's server can't be reached, so rules can't be added or changed until it's back."
  return away_line(input::server_away, "rules can't be added or changed", std::move(id));
}

}  // namespace

// The list page, in one of two shapes chosen by `rules_shape`: "empty" shows an explanation with a
// button, "list" repeats `rule_card` over the rules, keyed by `id`. The button in the empty card
// sends the same `head_action`, under the same enabled input, as the plus button in the window's
// head, so the two act alike. Its desk and phone versions differ in emphasis and id alone.
Node rules_page() {
  // The first argument stands outside the scrolling part, which picks the two-argument
  // `scrolling`; the braces hold what scrolls.
  return scrolling(
      rules_offline("rules-offline"),
      {intro("rules-about", input::page_about),
       by(input::rules_shape,
          {{"empty", card({icon(prop("name", glyph("filter", "view-sort-descending-symbolic"))),
                           // Centred under the centred icon, above the centred button.
                           text("No rules yet", prop("style", "heading"), prop("align", "center"))
                               .id("no-rules"),
                           text("Mail lands where you approve or move it. Add a rule to route it "
                                "automatically.",
                                prop("tone", "muted"), prop("align", "center"))
                               .id("no-rules-text"),
                           by_form(pressed(button("Add a rule", prop("emphasis", "ink-regular"),
                                                  prop("enabled", input::head_action_enabled))
                                               .id("no-rules-add-desk"),
                                           Action::head_action),
                                   pressed(button("Add a rule", prop("emphasis", "ink"),
                                                  prop("enabled", input::head_action_enabled))
                                               .id("no-rules-add"),
                                           Action::head_action))})},
           {"list",
            repeat(rule_card())
                .id("rules")
                .rows(input::rules, "id",
                      {"name", "q", "does", "enabled", "up", "down", "confirming", "ask"})}})});
}

// The editor for one rule. Nothing here saves: each control sends its change, and the Save button
// stands in the window's toolbar on the phone or in the page head on the desk, while `foot_shown`
// holds. When `rule_advanced` is true the conditions give way to the stored query as selectable
// text, with no way to edit it, yet the name, the switch and the actions below stay as they are.
// Conditions and actions are keyed by `at`, unlike the rules on the list page, which are keyed by
// `id`.
Node rule_page() {
  return scrolling(
      rules_offline("rule-offline"),
      {intro("rule-about", input::page_about),
       card({entry("rule-name-phone", "Rule name", "Receipts", input::rule_name,
                   Action::rule_name_changed)
                 .autofocus(),
             fires(switch_(prop("label", "Rule enabled"), prop("checked", input::rule_enabled))
                       .id("rule-enabled"),
                   "toggle", Action::rule_enabled_toggled)}),
       when(input::rule_error_shown, error_line("rule-error", input::error)),
       by_form(heading_of("When all of these match", "when-heading-desk"),
               heading_of("When all of these match", "when-heading")),
       card({by(
           input::rule_advanced,
           {{"true", column(gap("row"),
                            text("This condition was not written here, so it is shown as it was "
                                 "stored. The rule can still be enabled, applied or deleted.",
                                 prop("tone", "warn"))
                                .id("advanced-note"),
                            text(input::rule_q, prop("selectable", true)).id("advanced-q"))},
            {"false",
             column(gap("row"),
                    repeat(condition_row())
                        .id("conditions")
                        .rows(input::conditions, "at",
                              {"kind", "kind-label", "takes-value", "picks-view", "value",
                               "value-label", "placeholder"}),
                    pressed(button("Add condition", prop("emphasis", "plain")).id("add-condition"),
                            Action::add_condition))}})}),
       by_form(heading_of("Then do every one of these", "then-heading-desk"),
               heading_of("Then do every one of these", "then-heading")),
       card({repeat(action_row())
                 .id("rule-actions")
                 .rows(input::rule_actions, "at",
                       {"title", "type", "type-label", "target-kind", "target", "target-label"}),
             pressed(button("Add action", prop("emphasis", "plain")).id("add-action"),
                     Action::add_action)})});
}

}  // namespace zarno::settings_view::tree
