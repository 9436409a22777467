/*
 * Create builds a menu button with the chooser as its popover and connects the pick signal once,
 * while update reapplies the props to those same widgets. The state struct carries the face, the
 * chooser and the connection between the calls. The "type" act raises the chooser's own signal, so
 * a scripted pick and a user's pick leave through one handler.
 */
#include <adwaita.h>

#include "ravu/native/linux/kinds/button.hpp"
#include "ravu/native/linux/kinds/families.hpp"
#include "ravu/native/linux/kinds/popover.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/layout.hpp"
#include "ravu/native/linux/style/queries.hpp"

// A button that opens the platform's emoji chooser; a picked emoji is emitted as "pick".
namespace ravu::native::kinds {
namespace {

using nodes::get_string;
using nodes::Node;

// Create must fill this before update or an act runs, since both read the chooser from it.
struct EmojiChooserState : nodes::KindState {
  ButtonFace face;
  GtkWidget* chooser = nullptr;  // The menu button's popover.
  gtk::Connection picked;
};

bool emoji_chooser_create(Node& node) {
  auto& state = node.state_as<EmojiChooserState>();
  auto* button = gtk_menu_button_new();
  node.inner = gtk::Ref<GtkWidget>::share(button);
  gtk_menu_button_set_child(
      GTK_MENU_BUTTON(button),
      face_new(state.face, style::prop_is(node.props, "presentation", "icon"), false));
  state.chooser = gtk_emoji_chooser_new();
  gtk_widget_add_css_class(state.chooser, "ravu-surface");
  mark_uncomposited(state.chooser);
  style::apply_design_classes(state.chooser);
  gtk_menu_button_set_popover(GTK_MENU_BUTTON(button), state.chooser);
  // The handler captures an event record made here instead of the node itself, and empty picks are
  // dropped before anything is emitted.
  state.picked = gtk::Connection::connect(
      state.chooser, "emoji-picked",
      [record = nodes::EventRecord::of(node)](GtkEmojiChooser*, const char* emoji) {
        if (emoji == nullptr || *emoji == '\0') return;
        nodes::emit(record, "pick", nodes::quoted_json(emoji));
      });
  node.outer = gtk::Ref<GtkWidget>::share(nodes::wrap_control(node, button));
  gtk_widget_add_css_class(button, "ravu-control");
  return true;
}

void emoji_chooser_update(Node& node) {
  auto& state = node.state_as<EmojiChooserState>();
  auto* button = node.inner.get();
  gtk_widget_set_sensitive(node.outer.get(), node.enabled);
  std::string label(get_string(node.props, "label").value_or(""));
  face_update(state.face, recipe_button(button), label, nodes::icon_value(node, "icon"));
  // The accessible name is set even when the face shows only an icon, so the button still has a
  // name for a screen reader.
  gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 label.c_str(), -1);
  auto tooltip = get_string(node.props, "tooltip");
  if (tooltip && !tooltip->empty()) {
    nodes::set_tooltip(button, tooltip);
  } else {
    // Without a tooltip prop, a face that has no text label shows the label as its tooltip: an
    // icon button labelled "Add emoji" gets that text, while a button already showing it gets
    // none.
    bool image = state.face.text_label == nullptr;
    nodes::set_tooltip(
        button, image && !label.empty() ? std::optional<std::string_view>(label) : std::nullopt);
  }
  // The popover is styled apart from the button, so its design classes are refreshed on each
  // update too.
  style::apply_design_classes(state.chooser);
  nodes::apply_style(node, button_recipe(node));
}

void emoji_chooser_state(Node& node, nodes::AgentState& out) {
  out.expanded = gtk_menu_button_get_active(GTK_MENU_BUTTON(node.inner.get())) != 0;
}

std::optional<std::string> emoji_chooser_act(nodes::Act& act, std::string_view action,
                                             const nodes::json::Object& args, bool& handled) {
  // Only "type" is special here; other actions get the shared button handling.
  if (action != "type") return nodes::activate_act(act, action, args, handled);
  handled = true;
  auto text = get_string(args, "text");
  if (!text || text->empty()) return "type requires text";
  auto* state = act.node->state_if<EmojiChooserState>();
  if (state == nullptr) return std::nullopt;
  nodes::act_after(act, nullptr, nullptr);
  // Emission is synchronous, so the pick handler has run when this returns. The popover need not
  // be open, and the text is not checked to be an emoji. The temporary string supplies the
  // terminating null and lives until the call ends.
  g_signal_emit_by_name(state->chooser, "emoji-picked", std::string(*text).c_str());
  return std::nullopt;
}

}  // namespace

const nodes::Kind emoji_chooser_kind{
    .name = "emoji-chooser",
    .role = "button",
    .name_prop = "label",
    .create = emoji_chooser_create,
    .update = emoji_chooser_update,
    .agent_state = emoji_chooser_state,
    .act = emoji_chooser_act,
};

}  // namespace ravu::native::kinds
