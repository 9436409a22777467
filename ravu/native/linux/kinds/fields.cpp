#include "ravu/native/linux/kinds/fields.hpp"

#include <format>
#include <utility>

#include "ravu/native/linux/kinds/labelled.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/json.hpp"

namespace ravu::native::kinds {

using nodes::Node;

void replace_field_text(Node& node, std::string_view text) {
  std::string owned(text);
  auto* field = node.inner.get();
  node.syncing = true;
  if (GTK_IS_TEXT_VIEW(field)) {
    auto* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(field));
    gtk_text_buffer_set_text(buffer, owned.c_str(), -1);
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buffer, &end);
    gtk_text_buffer_place_cursor(buffer, &end);
  } else if (GTK_IS_EDITABLE(field)) {
    // New text from the runtime is read on from its end, as if it had been typed.
    gtk_editable_set_text(GTK_EDITABLE(field), owned.c_str());
    gtk_editable_set_position(GTK_EDITABLE(field), -1);
  }
  node.syncing = false;
}

void apply_field_text(Node& node) {
  auto text = nodes::get_string(node.props, "text").value_or("");
  if (field_text(node.inner.get()) != text) replace_field_text(node, text);
}

void report_change(Node& node) {
  if (!node.enabled) return;
  // What the runtime shows for the new text (a palette's places, say) is where a Tab typed next
  // is meant to go: the keys that move the focus wait for its answer.
  std::optional<std::uint64_t> hold;
  if (node.window != nullptr && nodes::emits(node, "change")) {
    hold = nodes::field_changed(*node.window);
  }
  nodes::emit_echo(nodes::EventRecord::of(node), "change",
                   json::Value(field_text(node.inner.get())), true, hold);
}

GtkWidget* inner_text(GtkWidget* entry) {
  if (GTK_IS_TEXT(entry)) return entry;
  if (!GTK_IS_ENTRY(entry) && !GTK_IS_PASSWORD_ENTRY(entry)) return nullptr;
  auto* delegate = gtk_editable_get_delegate(GTK_EDITABLE(entry));
  return delegate != nullptr ? GTK_WIDGET(delegate) : nullptr;
}

std::optional<std::string> type_act(Act& act, const json::Object& args, bool& handled) {
  handled = true;
  auto text = nodes::get_string(args, "text");
  if (!text) return "type requires text";
  auto& node = *act.node;
  auto* field = node.inner.get();
  gtk_widget_grab_focus(field);
  replace_field_text(node, *text);
  // The field's own handler sends the one "change" of this act.
  if (GTK_IS_TEXT_VIEW(field)) {
    g_signal_emit_by_name(gtk_text_view_get_buffer(GTK_TEXT_VIEW(field)), "changed");
  } else {
    g_signal_emit_by_name(field, "changed");
  }
  return std::nullopt;
}

std::optional<std::string> refuse_disabled(Act& act, bool& handled) {
  if (act.node->enabled) return std::nullopt;
  handled = true;
  return std::format("ref '{}' is disabled", act.ref);
}

void answer(Act& act) {
  if (act.reply) std::exchange(act.reply, nullptr)(true, "null");
}

std::optional<double> number_prop(const json::Object& props, std::string_view name) {
  auto* value = nodes::member(props, name);
  return value != nullptr ? nodes::number_of(*value) : std::nullopt;
}

}  // namespace ravu::native::kinds
