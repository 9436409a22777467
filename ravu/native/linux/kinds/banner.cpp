#include <string>

#include "ravu/native/linux/kinds/families.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/layout.hpp"

// A banner: a wrapping error line that shows while it has a message and announces each new one
// once.
namespace ravu::native::kinds {
namespace {

using nodes::Node;

bool banner_create(Node& node) {
  auto* box = nodes::accessible_box_new(node, GTK_ORIENTATION_VERTICAL, 0);
  auto* label = gtk_label_new(nullptr);
  gtk_label_set_wrap(GTK_LABEL(label), true);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_widget_add_css_class(label, "ravu-banner");
  gtk_widget_add_css_class(label, "error");
  gtk_box_append(GTK_BOX(box), label);
  node.outer = gtk::Ref<GtkWidget>::share(box);
  node.inner = gtk::Ref<GtkWidget>::share(label);
  return true;
}

void banner_update(Node& node) {
  std::string text(nodes::get_string(node.props, "text").value_or(""));
  gtk_label_set_text(GTK_LABEL(node.inner.get()), text.c_str());
  gtk_widget_set_visible(node.outer.get(), !text.empty());
  if (node.kind_text != text) {
    if (!text.empty())
      nodes::announce(node.outer.get(), text, GTK_ACCESSIBLE_ANNOUNCEMENT_PRIORITY_HIGH);
    // An emptied banner forgets its message, so the same message coming back is announced again.
    node.kind_text = std::move(text);
  }
  nodes::apply_style(node, "caption");
  // Styling takes tone classes away; a banner is always an error line.
  gtk_widget_add_css_class(node.inner.get(), "error");
}

}  // namespace

const nodes::Kind banner_kind{
    .name = "banner",
    .role = "alert",
    .name_prop = "text",
    .create = banner_create,
    .update = banner_update,
};

}  // namespace ravu::native::kinds
