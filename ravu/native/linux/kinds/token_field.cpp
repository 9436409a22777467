#include <algorithm>
#include <format>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/src/text.hpp"
#include "ravu/native/linux/gtk/source.hpp"
#include "ravu/native/linux/kinds/families.hpp"
#include "ravu/native/linux/kinds/fields.hpp"
#include "ravu/native/linux/kinds/labelled.hpp"
#include "ravu/native/linux/kinds/tokens.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/input.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/layout.hpp"
#include "ravu/native/linux/style/queries.hpp"

// The token field: a comma-separated list edited as a row of removable badges before a text
// input. The runtime always hears the whole list, half-typed last token included. A token found
// among the "faults" entries is marked as refused and shows the entry's reason.
namespace ravu::native::kinds {
namespace {

using nodes::get_string;
using nodes::Node;

constexpr std::string_view kRemoveGlyph = "\xee\x86\xb2";  // U+E1B2 of the icon font.

struct Token {
  std::string text;
  GtkWidget* badge = nullptr;  // Owned by the wrap box.
  GtkLabel* label = nullptr;
  GtkLabel* reason = nullptr;  // Hidden unless the token is refused.
  GtkWidget* remove = nullptr;
  std::string remove_label;
};

struct TokenFieldState : nodes::KindState {
  GtkWidget* wrap = nullptr;
  GtkWidget* frame = nullptr;
  GtkLabel* caption = nullptr;
  std::vector<Token> tokens;
  std::vector<gtk::Connection> signals;  // The input's handlers.
  std::vector<gtk::Connection> removes;  // The remove buttons' handlers.
  // The input's text as it stood when a comma came into it, made badges once the edit that
  // brought the comma has ended.
  std::string typed_to_comma;
  gtk::Source comma_commit;
  // A paste is on its way into the input, or has come, and no key was pressed since; and the
  // input's text as the paste left it.
  bool pasting = false;
  std::string pasted;
  ~TokenFieldState() override {
    // Handlers first: tearing the widgets down moves focus, and that must not commit or report.
    signals.clear();
    removes.clear();
    comma_commit.cancel();
  }
};

GtkText* input_of(Node& node) { return GTK_TEXT(node.inner.get()); }

std::string input_text(Node& node) { return gtk_editable_get_text(GTK_EDITABLE(node.inner.get())); }

std::string field_value(Node& node, const TokenFieldState& state) {
  std::vector<std::string> all;
  all.reserve(state.tokens.size());
  for (const auto& token : state.tokens) all.push_back(token.text);
  for (auto& piece : split_tokens(input_text(node))) all.push_back(std::move(piece));
  return join_tokens(all);
}

void set_placeholder(Node& node, const TokenFieldState& state) {
  auto placeholder = get_string(node.props, "placeholder");
  std::string text(state.tokens.empty() ? placeholder.value_or("") : "");
  gtk_text_set_placeholder_text(input_of(node), text.empty() ? nullptr : text.c_str());
}

// The label of the entry of the list `list` whose key is the token's text.
std::optional<std::string> entry_label(Node& node, std::string_view list, const Token& token) {
  const auto* entries = nodes::member(node.props, list);
  if (entries == nullptr || !entries->is_array()) return std::nullopt;
  for (const auto& entry : entries->get_array()) {
    if (entry.is_object() && get_string(entry.get_object(), "key") == token.text) {
      return std::string(get_string(entry.get_object(), "label").value_or(token.text));
    }
  }
  return std::nullopt;
}

void label_token(Node& node, Token& token) {
  const std::string shown = entry_label(node, "names", token).value_or(token.text);
  const auto fault = entry_label(node, "faults", token);
  gtk_label_set_text(token.label, shown.c_str());
  // The label may be cut short: its whole text is its name, and its tooltip says it with the
  // reason of a refused token. A token shown by a name of its own (a person's for an address) says
  // what stands behind the name too, so that it can be checked.
  gtk_accessible_update_property(GTK_ACCESSIBLE(token.label), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 shown.c_str(), -1);
  const bool named = shown != token.text;
  if (named) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(token.label), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                   token.text.c_str(), -1);
  } else {
    gtk_accessible_reset_property(GTK_ACCESSIBLE(token.label), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION);
  }
  gtk_label_set_text(token.reason, fault.value_or("").c_str());
  gtk_widget_set_visible(GTK_WIDGET(token.reason), fault.has_value());
  if (fault) {
    gtk_widget_add_css_class(token.badge, "ravu-token-fault");
  } else {
    gtk_widget_remove_css_class(token.badge, "ravu-token-fault");
  }
  auto tip = named ? std::format("{}\n{}", shown, token.text) : shown;
  if (fault) tip = std::format("{}\n{}", tip, *fault);
  nodes::set_tooltip(token.badge, tip);
  token.remove_label = "Remove " + shown;
  gtk_accessible_update_property(GTK_ACCESSIBLE(token.remove), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 token.remove_label.c_str(), -1);
  if (fault) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(token.remove),
                                   GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, fault->c_str(), -1);
  } else {
    gtk_accessible_reset_property(GTK_ACCESSIBLE(token.remove),
                                  GTK_ACCESSIBLE_PROPERTY_DESCRIPTION);
  }
  style::press_cursor(token.remove, node.enabled, false);
}

void set_remove_content(GtkWidget* button) {
  if (style::custom_design()) {
    gtk_button_set_child(GTK_BUTTON(button), nodes::glyph_label(kRemoveGlyph));
  } else {
    gtk_button_set_icon_name(GTK_BUTTON(button), "window-close-symbolic");
  }
}

void emit_value(Node& node) {
  auto* state = node.state_if<TokenFieldState>();
  if (state == nullptr || !node.enabled) return;
  auto value = field_value(node, *state);
  if (value == get_string(node.props, "text").value_or("")) return;
  nodes::emit_echo(nodes::EventRecord::of(node), "change", json::Value(value), true);
}

void remove_token(Node& node, std::size_t index);

// A letter typed on a badge's remove button belongs to the field being written: it goes on, as
// typed, at the end of the field's input, which takes the keys after it too. Space and Enter
// still press the button. True when the key has gone on.
bool letter_to_input(Node& node, GtkEventControllerKey* keys, guint key,
                     GdkModifierType modifiers) {
  constexpr auto kCommands = GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK | GDK_META_MASK;
  if ((modifiers & kCommands) != 0 || !g_unichar_isgraph(gdk_keyval_to_unicode(key)) ||
      !node.enabled) {
    return false;
  }
  auto* input = node.inner.get();
  gtk_widget_grab_focus(input);
  gtk_editable_set_position(GTK_EDITABLE(input), -1);
  gtk_event_controller_key_forward(keys, input);
  return true;
}

// Adds a badge for the text after the last one, before the input.
void add_token(Node& node, TokenFieldState& state, std::string text) {
  const std::size_t i = state.tokens.size();
  GtkWidget* previous = state.tokens.empty() ? nullptr : state.tokens.back().badge;
  Token token{.text = std::move(text)};
  token.badge = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2);
  gtk_widget_add_css_class(token.badge, "ravu-badge");
  gtk_widget_add_css_class(token.badge, "caption");
  // A token longer than the line is cut to it with an ellipsis, never widening the field.
  auto* label = gtk_label_new(nullptr);
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
  gtk_widget_add_css_class(label, "ravu-type-label");
  token.label = GTK_LABEL(label);
  auto* reason = gtk_label_new(nullptr);
  gtk_widget_add_css_class(reason, "ravu-type-caption");
  gtk_widget_add_css_class(reason, "ravu-tone-danger");
  token.reason = GTK_LABEL(reason);
  token.remove = gtk_button_new();
  gtk_button_set_has_frame(GTK_BUTTON(token.remove), false);
  gtk_widget_set_focus_on_click(token.remove, false);
  set_remove_content(token.remove);
  gtk_box_append(GTK_BOX(token.badge), label);
  gtk_box_append(GTK_BOX(token.badge), reason);
  gtk_box_append(GTK_BOX(token.badge), token.remove);
  adw_wrap_box_insert_child_after(ADW_WRAP_BOX(state.wrap), token.badge, previous);
  state.removes.push_back(gtk::Connection::connect(
      token.remove, "clicked", [&node, i](GtkButton*) { remove_token(node, i); }));
  auto* keys = gtk_event_controller_key_new();
  gtk_widget_add_controller(token.remove, keys);
  state.removes.push_back(gtk::Connection::connect(
      keys, "key-pressed",
      [&node](GtkEventControllerKey* keys, guint key, guint, GdkModifierType modifiers)
          -> gboolean { return letter_to_input(node, keys, key, modifiers); }));
  label_token(node, token);
  state.tokens.push_back(std::move(token));
}

void show_tokens(Node& node, TokenFieldState& state, const std::vector<std::string>& texts) {
  state.removes.clear();
  for (auto& token : state.tokens) adw_wrap_box_remove(ADW_WRAP_BOX(state.wrap), token.badge);
  state.tokens.clear();
  for (const auto& text : texts) add_token(node, state, text);
  set_placeholder(node, state);
}

void set_input(Node& node, std::string_view text) {
  node.syncing = true;
  auto* input = GTK_EDITABLE(node.inner.get());
  gtk_editable_set_text(input, std::string(text).c_str());
  gtk_editable_set_position(input, -1);
  node.syncing = false;
}

void clear_input(Node& node) {
  if (auto* state = node.state_if<TokenFieldState>()) state->comma_commit.cancel();
  set_input(node, "");
}

// Makes the pieces of `typed` badges after the ones there, and leaves `rest` in the input. The
// badges there stay as they are: focus leaving the input may be on its way to one of their remove
// buttons, and a button torn down under it would leave the window's focus on a dead widget.
void add_badges(Node& node, TokenFieldState& state, std::string_view typed, std::string_view rest) {
  for (auto& piece : split_tokens(typed)) add_token(node, state, std::move(piece));
  set_placeholder(node, state);
  set_input(node, rest);
}

// Makes all that is typed badges.
void commit(Node& node, TokenFieldState& state) {
  state.comma_commit.cancel();
  const auto typed = input_text(node);
  if (typed.empty()) return;
  add_badges(node, state, typed, "");
}

// A comma came into the input. The input cannot be set from inside the edit that brought it (the
// toolkit's undo history refuses it, and says so), so the badges are made right after that edit,
// before any later key: of what was typed up to that comma, and up to the last comma typed since,
// when keys handled at once (a burst let go together) came before. What follows the last comma
// stays in the input, still being typed.
void commit_after_edit(Node& node, TokenFieldState& state) {
  if (state.comma_commit.active()) return;
  state.typed_to_comma = input_text(node);
  state.comma_commit = gtk::Source::idle(G_PRIORITY_HIGH, [&node] {
    auto* state = node.state_if<TokenFieldState>();
    if (state == nullptr) return;
    const auto typed = input_text(node);
    const auto last_comma = typed.rfind(',');
    std::size_t end = last_comma == std::string::npos ? 0 : last_comma + 1;
    if (typed.starts_with(state->typed_to_comma)) {
      end = std::max(end, state->typed_to_comma.size());
    }
    if (end == 0) return;
    const std::string_view all(typed);
    add_badges(node, *state, all.substr(0, end), all.substr(end));
  });
}

void remove_token(Node& node, std::size_t index) {
  auto* state = node.state_if<TokenFieldState>();
  if (state == nullptr || index >= state->tokens.size() || !node.enabled) return;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < state->tokens.size(); ++i) {
    if (i != index) rest.push_back(state->tokens[i].text);
  }
  show_tokens(node, *state, rest);
  emit_value(node);
}

// The ASCII blanks only: a text of other white space, such as a no-break space, still commits.
bool blank(std::string_view text) { return platform::text::trim_bytes(text, " \t\r\n").empty(); }

// The token keys; true when the key is taken. Ctrl+Enter (the window's send, say)
// makes the half-typed token a badge and the list heard before the key goes on to the window, so
// that what it runs sees the token too.
bool token_key(Node& node, guint key, GdkModifierType modifiers = GdkModifierType(0)) {
  auto* state = node.state_if<TokenFieldState>();
  if (state == nullptr || !node.enabled) return false;
  state->pasting = false;
  auto text = input_text(node);
  bool enter = key == GDK_KEY_Return || key == GDK_KEY_KP_Enter;
  if ((key == GDK_KEY_Tab || key == GDK_KEY_ISO_Left_Tab || enter) && !blank(text)) {
    commit(node, *state);
    emit_value(node);
    return enter && (modifiers & GDK_CONTROL_MASK) == 0;
  }
  if (key == GDK_KEY_BackSpace && text.empty() && !state->tokens.empty()) {
    remove_token(node, state->tokens.size() - 1);
    return true;
  }
  return false;
}

bool token_field_create(Node& node) {
  auto& state = node.state_as<TokenFieldState>();
  auto* wrap = adw_wrap_box_new();
  state.wrap = wrap;
  adw_wrap_box_set_child_spacing(ADW_WRAP_BOX(wrap), 6);
  adw_wrap_box_set_line_spacing(ADW_WRAP_BOX(wrap), 6);
  // Badges keep their whole size and go on to the next line when it is wanting: only one wider
  // than a line of its own gives up words.
  adw_wrap_box_set_wrap_policy(ADW_WRAP_BOX(wrap), ADW_WRAP_NATURAL);
  gtk_widget_set_hexpand(wrap, true);
  gtk_widget_set_valign(wrap, GTK_ALIGN_CENTER);
  gtk_widget_set_margin_top(wrap, 3);
  gtk_widget_set_margin_bottom(wrap, 3);
  // A bare text has no role of its own (an entry around it gives one): here it is the field's
  // text box, which a screen reader finds by the field's label.
  auto* input = GTK_WIDGET(
      g_object_new(GTK_TYPE_TEXT, "accessible-role", GTK_ACCESSIBLE_ROLE_TEXT_BOX, nullptr));
  gtk_widget_set_hexpand(input, true);
  gtk_editable_set_width_chars(GTK_EDITABLE(input), 8);
  adw_wrap_box_append(ADW_WRAP_BOX(wrap), input);
  node.inner = gtk::Ref<GtkWidget>::share(input);

  auto* frame = entry_frame_new();
  gtk_box_append(GTK_BOX(frame), wrap);
  state.frame = frame;
  for (const auto* name : {"ravu-control", "ravu-field", "ravu-tokens"}) {
    gtk_widget_add_css_class(frame, name);
  }
  if (!line_form(node)) gtk_widget_add_css_class(frame, "ravu-field-text");
  state.caption = labelled_new(node, frame);

  state.signals.push_back(gtk::Connection::connect(input, "changed", [&node](GtkEditable*) {
    auto* state = node.state_if<TokenFieldState>();
    if (state == nullptr || node.syncing) return;
    if (state->pasting) state->pasted = input_text(node);
    if (input_text(node).find(',') != std::string::npos) commit_after_edit(node, *state);
    emit_value(node);
  }));
  state.signals.push_back(gtk::Connection::connect(input, "paste-clipboard", [&node](GtkText*) {
    if (auto* state = node.state_if<TokenFieldState>()) state->pasting = true;
  }));
  state.signals.push_back(nodes::hear_keys_first(
      input,
      [&node](guint key, GdkModifierType modifiers) { return token_key(node, key, modifiers); }));
  auto* focus = gtk_event_controller_focus_new();
  gtk_widget_add_controller(input, focus);
  state.signals.push_back(
      gtk::Connection::connect(focus, "leave", [&node](GtkEventControllerFocus*) {
        auto* state = node.state_if<TokenFieldState>();
        if (state == nullptr) return;
        commit(node, *state);
        emit_value(node);
      }));
  return true;
}

// Shows the list the runtime holds in place of the field's own. Its last piece stays in the input
// when the input ends with it: that is the piece still being typed, and the runtime's answer to an
// earlier key (one that read a separator of its own, or put an address in its bare form) must not
// make a badge of it halfway, with the keys after it starting another. What a paste left, with no
// key since, is no piece being typed: the list pasted becomes badges whole, as one with commas.
void show_value(Node& node, TokenFieldState& state, std::string_view text) {
  auto pieces = split_tokens(text);
  const auto input = input_text(node);
  const bool pasted = std::exchange(state.pasting, false) && input == state.pasted;
  const auto typed = pieces.empty() || pasted ? std::nullopt : typed_piece(input, pieces.back());
  if (!typed) {
    show_tokens(node, state, pieces);
    clear_input(node);
    return;
  }
  pieces.pop_back();
  show_tokens(node, state, pieces);
  state.comma_commit.cancel();
  if (*typed != 0) set_input(node, std::string_view(input).substr(*typed));
}

void token_field_update(Node& node) {
  auto& state = node.state_as<TokenFieldState>();
  std::string text(get_string(node.props, "text").value_or(""));
  if (field_value(node, state) != text) {
    show_value(node, state, text);
  } else {
    set_placeholder(node, state);
  }
  for (auto& token : state.tokens) {
    set_remove_content(token.remove);
    label_token(node, token);
  }
  gtk_widget_set_sensitive(node.outer.get(), node.enabled);
  labelled_update(node, state.caption, node.inner.get());
  nodes::style_widget(state.frame, node.props, "body");
}

void token_field_destroy(Node& node) {
  if (auto* state = node.state_if<TokenFieldState>()) {
    state->signals.clear();
    state->removes.clear();
    state->comma_commit.cancel();
    state->tokens.clear();
  }
}

GtkWidget* token_field_widget(Node& node) {
  auto* state = node.state_if<TokenFieldState>();
  return state != nullptr ? state->wrap : node.inner.get();
}

void token_field_state(Node& node, nodes::AgentState& out) {
  out.value = std::string(get_string(node.props, "text").value_or(""));
}

GtkWidget* token_field_entry(Node& node, int index, std::string& name, std::string& label,
                             std::string&) {
  auto* state = node.state_if<TokenFieldState>();
  if (state == nullptr || index < 0 || static_cast<std::size_t>(index) >= state->tokens.size()) {
    return nullptr;
  }
  auto& token = state->tokens[static_cast<std::size_t>(index)];
  name = std::to_string(index);
  label = token.remove_label;
  return token.remove;
}

std::optional<std::string> token_field_act(Act& act, std::string_view action,
                                           const json::Object& args, bool& handled) {
  auto& node = *act.node;
  if (auto refused = refuse_disabled(act, handled)) return refused;
  if (act.entry) return nodes::activate_act(act, action, args, handled);
  if (action == "focus") {
    handled = true;
    if (!gtk_widget_grab_focus(node.inner.get())) {
      return std::format("ref '{}' cannot take focus", act.ref);
    }
    answer(act);
    return std::nullopt;
  }
  if (action == "key") {
    auto key = nodes::agent_key(get_string(args, "key").value_or(""));
    if (!key || key->modifiers != 0) return std::nullopt;
    if (token_key(node, key->key)) {
      handled = true;
    } else if (key->key == GDK_KEY_Tab) {
      handled = true;
      gtk_widget_child_focus(GTK_WIDGET(node.window->window), GTK_DIR_TAB_FORWARD);
    }
    if (handled) answer(act);
    return std::nullopt;
  }
  if (action == "type") {
    auto failed = type_act(act, args, handled);
    if (!failed) answer(act);
    return failed;
  }
  return std::nullopt;
}

}  // namespace

const nodes::Kind token_field_kind{
    .name = "token-field",
    .role = "textbox",
    .name_prop = "label",
    .create = token_field_create,
    .update = token_field_update,
    .destroy = token_field_destroy,
    .agent_widget = token_field_widget,
    .agent_state = token_field_state,
    .agent_entry = token_field_entry,
    .entry_role = "button",
    .act = token_field_act,
};

}  // namespace ravu::native::kinds
