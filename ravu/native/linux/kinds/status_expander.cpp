#include <cmath>
#include <format>
#include <string>

#include <adwaita.h>

#include "ravu/native/linux/gtk/owned.hpp"
#include "ravu/native/linux/gtk/signal.hpp"
#include "ravu/native/linux/gtk/widget_type.hpp"
#include "ravu/native/linux/kinds/families.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/layout.hpp"
#include "ravu/native/linux/style/queries.hpp"

// Two small structure kinds: a status page (a large title, a description and a centred row of
// content under it) that announces each new danger message once, and an expander: a disclosure
// group whose muted subtitle shows only while it is collapsed, and whose user toggles come back
// as echoes of "expanded".
namespace ravu::native::kinds {
namespace {

using nodes::Node;

using style::rounded_metric;

bool status_create(Node& node) {
  auto* page = adw_status_page_new();
  auto* content = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_set_halign(content, GTK_ALIGN_CENTER);
  adw_status_page_set_child(ADW_STATUS_PAGE(page), content);
  node.inner = gtk::Ref<GtkWidget>::share(page);
  node.outer = gtk::Ref<GtkWidget>::share(nodes::wrap_control(node, page));
  node.container = gtk::Ref<GtkWidget>::share(content);
  return true;
}

void status_update(Node& node) {
  auto* page = ADW_STATUS_PAGE(node.inner.get());
  std::string title(nodes::get_string(node.props, "title").value_or(""));
  std::string text(nodes::get_string(node.props, "text").value_or(""));
  adw_status_page_set_title(page, title.c_str());
  // The page reads its description as markup; a message is plain text, "&" and tags included.
  gtk::Text escaped(g_markup_escape_text(text.c_str(), -1));
  adw_status_page_set_description(page, escaped.get());
  gtk_box_set_spacing(GTK_BOX(node.container.get()), rounded_metric("gap.control"));
  auto message = text.empty() ? title : std::format("{}. {}", title, text);
  if (nodes::get_string(node.props, "tone") == "danger" && node.kind_text != message) {
    nodes::announce(node.inner.get(), message, GTK_ACCESSIBLE_ANNOUNCEMENT_PRIORITY_HIGH);
  }
  node.kind_text = std::move(message);
  nodes::apply_style(node, std::nullopt);
}

struct ExpanderState : nodes::KindState {
  GtkWidget* title = nullptr;     // Owned by the expander's label box.
  GtkWidget* subtitle = nullptr;  // Owned by the expander's label box.
  gtk::Connection expanded;
};

// The width of the focus ring the toolkit draws around an expander's header.
constexpr int kToolkitRing = 2;

bool collapsible(const Node& node) { return nodes::get_bool(node.props, "collapsible", true); }

// An expander that cannot be collapsed hides its header and takes no focus itself. GTK's own
// expander would still claim the keyboard on its way in and then fail to take it, so that Tab
// stopped before it for good; such an expander passes the keyboard straight to its content, and
// on past it when the content has nothing more to give.
struct ExpanderWidget {};

gboolean (*plain_expander_focus)(GtkWidget*, GtkDirectionType) = nullptr;

gboolean expander_focus(GtkWidget* widget, GtkDirectionType direction) {
  if (gtk_widget_get_focusable(widget)) return plain_expander_focus(widget, direction);
  auto* child = gtk_expander_get_child(GTK_EXPANDER(widget));
  return child != nullptr && gtk_widget_get_visible(child) &&
         gtk_widget_child_focus(child, direction);
}

void expander_class_init(GtkWidgetClass* widget_class) {
  plain_expander_focus = widget_class->focus;
  widget_class->focus = expander_focus;
}

GtkWidget* expander_new() {
  return GTK_WIDGET(g_object_new(
      gtk::widget_type<ExpanderWidget>("RavuUiExpander", GTK_TYPE_EXPANDER, &expander_class_init),
      nullptr));
}

GtkWidget* header_label(const char* first_class, const char* second_class) {
  auto* label = gtk_label_new(nullptr);
  gtk_widget_add_css_class(label, first_class);
  if (second_class != nullptr) gtk_widget_add_css_class(label, second_class);
  gtk_widget_set_halign(label, GTK_ALIGN_START);
  gtk_widget_set_valign(label, GTK_ALIGN_BASELINE_FILL);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
  return label;
}

void show_subtitle(const ExpanderState& state, GtkExpander* expander) {
  const char* text = gtk_label_get_text(GTK_LABEL(state.subtitle));
  gtk_widget_set_visible(state.subtitle,
                         text != nullptr && *text != '\0' && !gtk_expander_get_expanded(expander));
}

void set_expanded(Node& node, GtkExpander* expander, bool expanded) {
  node.syncing = true;
  gtk_expander_set_expanded(expander, expanded);
  node.syncing = false;
}

void on_expanded(Node& node, ExpanderState& state, GtkExpander* expander) {
  if (node.syncing) return;
  if (!collapsible(node)) {
    set_expanded(node, expander, true);
    return;
  }
  show_subtitle(state, expander);
  nodes::emit_echo(nodes::EventRecord::of(node), "toggle",
                   json::Value(static_cast<bool>(gtk_expander_get_expanded(expander))), true);
}

bool expander_create(Node& node) {
  auto& state = node.state_as<ExpanderState>();
  auto* expander = expander_new();
  auto* header = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, rounded_metric("control.gap"));
  gtk_widget_add_css_class(header, "ravu-truncate");
  state.title = header_label("ravu-type-body-strong", nullptr);
  state.subtitle = header_label("ravu-type-small", "ravu-tone-muted");
  gtk_widget_set_hexpand(state.subtitle, true);
  gtk_box_append(GTK_BOX(header), state.title);
  gtk_box_append(GTK_BOX(header), state.subtitle);
  gtk_expander_set_label_widget(GTK_EXPANDER(expander), header);
  // The toolkit draws the header's focus ring within its edge: the arrow and the words keep the
  // theme's ring gap inside the ring.
  const int room = kToolkitRing + rounded_metric("gap.ring");
  gtk_widget_set_margin_top(header, room);
  gtk_widget_set_margin_bottom(header, room);
  gtk_widget_set_margin_end(header, room);
  auto* title = gtk_widget_get_parent(header);
  auto* arrow = title != nullptr ? gtk_widget_get_first_child(title) : nullptr;
  if (arrow != nullptr && arrow != header) gtk_widget_set_margin_start(arrow, room);
  auto* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_expander_set_child(GTK_EXPANDER(expander), content);
  node.inner = gtk::Ref<GtkWidget>::share(expander);
  node.outer = gtk::Ref<GtkWidget>::share(nodes::wrap_control(node, expander));
  node.container = gtk::Ref<GtkWidget>::share(content);
  state.expanded = gtk::Connection::connect(
      expander, "notify::expanded",
      [&node, &state](GtkExpander* widget, GParamSpec*) { on_expanded(node, state, widget); });
  return true;
}

void expander_update(Node& node) {
  auto& state = node.state_as<ExpanderState>();
  auto* expander = GTK_EXPANDER(node.inner.get());
  std::string title(nodes::get_string(node.props, "title").value_or(""));
  std::string subtitle(nodes::get_string(node.props, "subtitle").value_or(""));
  gtk_label_set_text(GTK_LABEL(state.title), title.c_str());
  gtk_label_set_text(GTK_LABEL(state.subtitle), subtitle.c_str());
  // Named by its title alone: left to the toolkit, a card whose header is hidden was named by
  // every word inside it, which a screen reader then read again as the card's own parts.
  gtk_accessible_reset_relation(GTK_ACCESSIBLE(expander), GTK_ACCESSIBLE_RELATION_LABELLED_BY);
  gtk_accessible_update_property(GTK_ACCESSIBLE(expander), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 title.c_str(), -1);
  bool open = collapsible(node);
  set_expanded(node, expander, open ? nodes::get_bool(node.props, "expanded", false) : true);
  show_subtitle(state, expander);
  gtk_widget_set_focusable(node.inner.get(), open);
  if (auto* row = gtk_widget_get_parent(gtk_expander_get_label_widget(expander))) {
    gtk_widget_set_visible(row, open);
  }
  nodes::apply_style(node, std::nullopt);
}

void expander_state(Node& node, nodes::AgentState& out) {
  if (!node.inner || !collapsible(node)) return;
  out.expanded = gtk_expander_get_expanded(GTK_EXPANDER(node.inner.get()));
}

std::optional<std::string> expander_act(nodes::Act& act, std::string_view name,
                                        const json::Object& args, bool& handled) {
  auto& node = *act.node;
  bool press = name == "click" || (name == "key" && nodes::get_string(args, "key") == "Enter");
  if (!press || !node.inner || !collapsible(node)) return std::nullopt;
  handled = true;
  nodes::act_after(act, node.inner.get(), "notify::expanded");
  gtk_widget_activate(node.inner.get());
  return std::nullopt;
}

}  // namespace

const nodes::Kind status_kind{
    .name = "status",
    .role = "status",
    .name_prop = "title",
    .create = status_create,
    .update = status_update,
};

const nodes::Kind expander_kind{
    .name = "expander",
    .role = "group",
    .name_prop = "title",
    .create = expander_create,
    .update = expander_update,
    .agent_state = expander_state,
    .act = expander_act,
};

}  // namespace ravu::native::kinds
