#include "ravu/native/linux/kinds/menu.hpp"

#include <cmath>
#include <format>
#include <optional>
#include <string>
#include <vector>

#include <adwaita.h>

#include "ravu/native/linux/kinds/appear.hpp"
#include "ravu/native/linux/kinds/avatar.hpp"
#include "ravu/native/linux/kinds/button.hpp"
#include "ravu/native/linux/kinds/families.hpp"
#include "ravu/native/linux/kinds/list.hpp"
#include "ravu/native/linux/kinds/popover.hpp"
#include "ravu/native/linux/kinds/row_menu.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/layout.hpp"
#include "ravu/native/linux/style/queries.hpp"

// A button that opens a menu of the node's entries or named choices, with sections by group and
// submenus from "submenu" children; choosing an entry emits "choose" with its key. The menu of a
// list row may name other choices for while its row is selected ("marked-items"); the menu is
// built from them when it opens.
namespace ravu::native::kinds {
namespace {

using nodes::get_string;
using nodes::Node;
using nodes::json::Object;

// One item of the menu model, in the order the items were made.
struct MenuEntry {
  std::string path;                 // The key, or inside a submenu "<submenu key>/<key>".
  std::string label;                // The entry's "label".
  std::string text;                 // What the item shows.
  std::optional<std::string> page;  // The submenu page, none for the top page.
  int index = 0;                    // Model button position in its page.
  bool danger = false;
  bool submenu = false;
  bool checkable = false;
};

struct MenuState : nodes::KindState {
  ButtonFace face;                // Empty for an avatar face.
  GtkWidget* avatar = nullptr;    // The avatar face, else null.
  GtkWidget* face_row = nullptr;  // With a face dot only.
  std::vector<MenuEntry> entries;
  gtk::Connection toggled;
  gtk::Source focus_ring;
  // What had the focus when the pointer or the row opened the menu; it has it again once the menu
  // closes.
  gtk::WeakRef<GtkWidget> focus_before;
  // The menu is being opened for its row (the menu key, a secondary click), not by its button.
  bool for_row = false;
  // It stands straight in a list row, which opens it itself, and is its own outer widget.
  bool in_row = false;
};

// Where the next item goes: the top menu or the open section of its group.
struct Sections {
  GMenu* top = nullptr;
  GMenu* open = nullptr;
  std::optional<std::string> group;
  bool headings = true;
  int count = 0;
};

using style::rounded_metric;

bool row_menu(Node& node) {
  auto* state = node.state_if<MenuState>();
  return state != nullptr && state->in_row;
}

bool menu_mounted(const Node& node) {
  return node.mounted && node.inner && node.kind_name == "menu";
}

// The popover once made, by the first rebuild.
GtkPopover* popover_of(Node& node) { return row_menu_popover(node.inner.get()); }

bool popover_open(Node& node) {
  auto* popover = popover_of(node);
  return popover != nullptr && gtk_widget_get_visible(GTK_WIDGET(popover));
}

GtkWidget* inner_toggle(Node& node) { return gtk_widget_get_first_child(node.inner.get()); }

bool any_item_ancestor(const Node& node) {
  for (const auto* at = node.parent; at != nullptr; at = at->parent) {
    if (at->kind_name == "item") return true;
  }
  return false;
}

bool icon_only(const Node& node) {
  auto presentation = get_string(node.props, "presentation");
  if (presentation) return *presentation == "icon" || *presentation == "avatar";
  return any_item_ancestor(node);
}

std::optional<std::string> group_of(const Object& fields) {
  auto group = get_string(fields, "group");
  return group ? std::optional<std::string>(*group) : std::nullopt;
}

void add_item(Sections& sections, GMenuItem* item, const std::optional<std::string>& group) {
  if (!group && sections.open == nullptr) {
    g_menu_append_item(sections.top, item);
  } else if (sections.open != nullptr && group == sections.group) {
    g_menu_append_item(sections.open, item);
  } else {
    auto* section = g_menu_new();
    const char* label = sections.headings && group && !group->empty() ? group->c_str() : nullptr;
    g_menu_append_section(sections.top, label, G_MENU_MODEL(section));
    g_object_unref(section);
    sections.open = section;
    sections.group = group;
    g_menu_append_item(section, item);
  }
  ++sections.count;
}

std::string entry_text(const Object& fields) {
  std::string label(get_string(fields, "label").value_or(""));
  if (!style::custom_design()) return label;
  auto glyph = nodes::icon_strings(fields, "icon").glyph;
  return glyph.empty() ? label : std::format("{}  {}", glyph, label);
}

// Makes the entry, its action and its menu item; the caller places the item.
GMenuItem* add_entry(MenuState& state, GSimpleActionGroup* actions, Node& event_node,
                     const std::string& key, std::string path, const Object& fields,
                     std::optional<std::string> page, int index) {
  MenuEntry entry{.path = std::move(path),
                  .label = std::string(get_string(fields, "label").value_or("")),
                  .text = entry_text(fields),
                  .page = std::move(page),
                  .index = index,
                  .danger = style::prop_is(fields, "tone", "danger"),
                  .checkable = nodes::member(fields, "checked") != nullptr};
  auto name = std::format("entry{}", state.entries.size());
  GSimpleAction* action = nullptr;
  if (entry.checkable) {
    action = g_simple_action_new_stateful(
        name.c_str(), nullptr, g_variant_new_boolean(nodes::get_bool(fields, "checked", false)));
  } else {
    action = g_simple_action_new(name.c_str(), nullptr);
  }
  // The next props decide a check mark, so a click changes no action state.
  auto* record = new nodes::EventRecord(nodes::EventRecord::of(event_node, key));
  g_signal_connect_data(
      action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
        const auto& record = *static_cast<nodes::EventRecord*>(data);
        nodes::emit(record, "choose", nodes::quoted_json(record.detail.value_or("")));
      }),
      record, [](gpointer data, GClosure*) { delete static_cast<nodes::EventRecord*>(data); },
      GConnectFlags(0));
  g_action_map_add_action(G_ACTION_MAP(actions), G_ACTION(action));
  g_object_unref(action);
  auto* item = g_menu_item_new(entry.text.c_str(), std::format("native-ui.{}", name).c_str());
  if (!entry.page) {
    auto strings = nodes::icon_strings(fields, "icon");
    if (strings.platform && !style::custom_design()) {
      auto* themed = g_themed_icon_new(strings.platform->c_str());
      g_menu_item_set_icon(item, themed);
      g_object_unref(themed);
    }
  }
  state.entries.push_back(std::move(entry));
  return item;
}

GtkWidget* find_widget(GtkWidget* widget, std::string_view css_name, const char* property = nullptr,
                       const char* value = nullptr) {
  if (std::string_view(gtk_widget_get_css_name(widget)) == css_name) {
    if (property == nullptr) return widget;
    char* text = nullptr;
    g_object_get(widget, property, &text, nullptr);
    bool same = (text == nullptr && value == nullptr) ||
                (text != nullptr && value != nullptr && std::string_view(text) == value);
    g_free(text);
    if (same) return widget;
  }
  for (auto* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (auto* found = find_widget(child, css_name, property, value)) return found;
  }
  return nullptr;
}

GtkWidget* page_button(GtkWidget* widget, int& counter) {
  if (std::string_view(gtk_widget_get_css_name(widget)) == "modelbutton") {
    if (counter-- == 0) return widget;
  }
  for (auto* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (auto* found = page_button(child, counter)) return found;
  }
  return nullptr;
}

GtkWidget* entry_button(Node& node, const MenuEntry& entry) {
  auto* popover = popover_of(node);
  if (popover == nullptr) return nullptr;
  auto* stack = find_widget(GTK_WIDGET(popover), "stack");
  if (stack == nullptr || !GTK_IS_STACK(stack)) return nullptr;
  auto* page =
      gtk_stack_get_child_by_name(GTK_STACK(stack), entry.page ? entry.page->c_str() : "main");
  if (page == nullptr) return nullptr;
  if (std::string_view(gtk_widget_get_css_name(page)) == "modelbutton") {
    return entry.index == 0 ? page : nullptr;
  }
  int counter = entry.index;
  return page_button(page, counter);
}

void press_cursors(GtkWidget* widget) {
  if (std::string_view(gtk_widget_get_css_name(widget)) == "modelbutton") {
    style::press_cursor(widget, gtk_widget_get_sensitive(widget), false);
  }
  for (auto* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    press_cursors(child);
  }
}

// The submenu child of the menu that expands the key, first in child order.
Node* submenu_for(Node& node, std::string_view key) {
  for (auto& child : node.children) {
    if (child->kind_name == "submenu" && get_string(child->props, "case") == key) {
      return child.get();
    }
  }
  return nullptr;
}

void add_submenu(Node& node, MenuState& state, Sections& top, GSimpleActionGroup* actions,
                 const std::string& key, const Object& choice, Node& submenu) {
  auto text = entry_text(choice);
  auto* model = g_menu_new();
  Sections sections{.top = model, .headings = nodes::get_bool(node.props, "group-headings", true)};
  auto at = state.entries.size();
  auto add = [&](Node& event_node, const std::string& entry_key, const Object& fields) {
    auto* item = add_entry(state, actions, event_node, entry_key,
                           std::format("{}/{}", key, entry_key), fields, text, sections.count + 1);
    add_item(sections, item, group_of(fields));
    g_object_unref(item);
  };
  if (const auto* cases = nodes::member(submenu.props, "cases"); cases && cases->is_array()) {
    for (const auto& name : cases->get_array()) {
      if (!name.is_string()) continue;
      std::string case_name(name.get_string());
      const auto* fields = nodes::choice(node, case_name);
      if (fields != nullptr && get_string(*fields, "label")) add(node, case_name, *fields);
    }
  }
  if (const auto* list = nodes::member(submenu.props, "entries"); list && list->is_array()) {
    for (const auto& element : list->get_array()) {
      const auto* fields = element.if_object();
      auto entry_key = fields ? get_string(*fields, "key") : std::nullopt;
      if (entry_key && get_string(*fields, "label")) add(submenu, std::string(*entry_key), *fields);
    }
  }
  if (sections.count == 0) {
    // A submenu without items is left out together with its entry.
    state.entries.resize(at);
  } else {
    auto where = state.entries.begin() + static_cast<std::ptrdiff_t>(at);
    state.entries.insert(where, {.path = key,
                                 .label = std::string(get_string(choice, "label").value_or("")),
                                 .text = text,
                                 .index = top.count,
                                 .danger = style::prop_is(choice, "tone", "danger"),
                                 .submenu = true});
    auto* item = g_menu_item_new_submenu(text.c_str(), G_MENU_MODEL(model));
    add_item(top, item, group_of(choice));
    g_object_unref(item);
  }
  g_object_unref(model);
}

// Under a custom design the menu drops down from the button's edge like a list.
void place_dropdown(Node& node, GtkPopover* popover) {
  gtk_popover_set_has_arrow(popover, false);
  gtk_widget_set_halign(GTK_WIDGET(popover), GTK_ALIGN_START);
  gtk_widget_add_css_class(GTK_WIDGET(popover), "ravu-popover-aligned");
  auto* button = node.inner.get();
  auto* window = GTK_WIDGET(node.window->window);
  graphene_rect_t anchor =
      GRAPHENE_RECT_INIT(0, 0, static_cast<float>(gtk_widget_get_width(button)),
                         static_cast<float>(gtk_widget_get_height(button)));
  if (style::prop_is(node.props, "emphasis", "primary")) {
    if (auto* parent = nodes::layout_parent(node); parent && parent->container) {
      auto* linked = parent->container.get();
      graphene_rect_t group;
      if (gtk_widget_has_css_class(linked, "ravu-linked") &&
          gtk_widget_compute_bounds(linked, button, &group)) {
        anchor = group;
      }
    }
  }
  GdkRectangle pointing{static_cast<int>(std::floor(anchor.origin.x)),
                        static_cast<int>(std::floor(anchor.origin.y)),
                        static_cast<int>(std::ceil(anchor.size.width)),
                        static_cast<int>(std::ceil(anchor.size.height))};
  gtk_popover_set_pointing_to(popover, &pointing);
  int natural = 0;
  if (auto* child = gtk_widget_get_first_child(GTK_WIDGET(popover))) {
    gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, -1, nullptr, &natural, nullptr, nullptr);
  }
  graphene_rect_t bounds;
  if (gtk_widget_compute_bounds(button, window, &bounds)) {
    double gap = style::metric("gap.control", 0);
    double height = gtk_widget_get_height(window);
    double below = height - (bounds.origin.y + bounds.size.height);
    bool top = natural + 2 * gap > below && bounds.origin.y > below;
    gtk_popover_set_position(popover, top ? GTK_POS_TOP : GTK_POS_BOTTOM);
    // A menu taller than the room on either side scrolls within the window rather than reaching
    // past its edge, which the toolkit allows as long as the screen holds it.
    auto* child = gtk_popover_get_child(popover);
    if (child != nullptr && GTK_IS_SCROLLED_WINDOW(child)) {
      int whole = 0;
      gtk_widget_measure(GTK_WIDGET(popover), GTK_ORIENTATION_VERTICAL, -1, nullptr, &whole,
                         nullptr, nullptr);
      const double room = (top ? bounds.origin.y : below) - 2 * gap - std::max(whole - natural, 0);
      gtk_scrolled_window_set_max_content_height(
          GTK_SCROLLED_WINDOW(child), natural > room && room > 0 ? static_cast<int>(room) : -1);
    }
  }
  popover_fit_width(popover);
}

// Whether the menu sits in a list row that its list has selected.
bool row_selected(const Node& node) {
  const auto* root = &node;
  while (root->parent != nullptr) root = root->parent;
  auto* item = root->instance_owner != nullptr ? bound_list_item(*root) : nullptr;
  return item != nullptr && gtk_list_item_get_selected(item);
}

// The names of the menu's items: "marked-items" while it names some and the menu's row is
// selected, else "items". A list's rows can so share the menu of the selected rows, given once,
// and keep their own in their fields.
const nodes::json::Value* item_names(const Node& node) {
  const auto* marked = nodes::member(node.props, "marked-items");
  if (marked != nullptr && marked->is_array() && !marked->get_array().empty() &&
      row_selected(node)) {
    return marked;
  }
  return nodes::member(node.props, "items");
}

void rebuild_menu(Node& node) {
  auto& state = node.state_as<MenuState>();
  state.entries.clear();
  auto* top = g_menu_new();
  Sections sections{.top = top, .headings = nodes::get_bool(node.props, "group-headings", true)};
  auto* actions = g_simple_action_group_new();
  if (const auto* entries = nodes::member(node.props, "entries"); entries && entries->is_array()) {
    for (const auto& element : entries->get_array()) {
      const auto* fields = element.if_object();
      auto key = fields ? get_string(*fields, "key") : std::nullopt;
      if (!key || !get_string(*fields, "label")) continue;
      std::string text_key(*key);
      auto* item = add_entry(state, actions, node, text_key, text_key, *fields, std::nullopt,
                             sections.count);
      add_item(sections, item, group_of(*fields));
      g_object_unref(item);
    }
  } else if (const auto* items = item_names(node); items && items->is_array()) {
    for (const auto& name : items->get_array()) {
      if (!name.is_string()) continue;
      std::string key(name.get_string());
      const auto* fields = nodes::choice(node, key);
      if (fields == nullptr || !get_string(*fields, "label")) continue;
      if (auto* submenu = submenu_for(node, key)) {
        add_submenu(node, state, sections, actions, key, *fields, *submenu);
        continue;
      }
      auto* item = add_entry(state, actions, node, key, key, *fields, std::nullopt, sections.count);
      add_item(sections, item, group_of(*fields));
      g_object_unref(item);
    }
  }
  gtk_widget_insert_action_group(node.inner.get(), "native-ui", G_ACTION_GROUP(actions));
  g_object_unref(actions);
  row_menu_set_model(node.inner.get(), G_MENU_MODEL(top));
  g_object_unref(top);

  auto* popover = GTK_WIDGET(popover_of(node));
  if (popover == nullptr) return;
  gtk_widget_add_css_class(popover, "ravu-menu");
  mark_uncomposited(popover);
  style::apply_design_classes(popover);
  bool custom = style::custom_design();
  gtk_widget_set_size_request(popover, custom ? rounded_metric("menu.min-width") : -1, -1);
  for (const auto& entry : state.entries) {
    auto* button = entry_button(node, entry);
    if (button == nullptr) continue;
    // The toolkit names an entry by its label widget, which a screen reader finds empty: the
    // entry says its label itself, without the glyph that the custom design puts before it.
    gtk_accessible_reset_relation(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_RELATION_LABELLED_BY);
    gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   entry.label.c_str(), -1);
    if (entry.danger) {
      gtk_widget_add_css_class(button, "destructive-action");
      gtk_widget_add_css_class(button, "ravu-danger");
    }
    if (custom) {
      // Pages without checkable entries keep no room for a check mark.
      bool checks = std::ranges::any_of(state.entries, [&](const MenuEntry& other) {
        return other.checkable && other.page == entry.page;
      });
      if (auto* slot = gtk_widget_get_first_child(button)) gtk_widget_set_visible(slot, checks);
    }
  }
  press_cursors(popover);
}

// Whether the menu gives the focus back when it closes: opened by the pointer or for its row,
// rather than by its own button from the keyboard.
bool gives_focus_back(Node& node) {
  return node.state_as<MenuState>().for_row || !gtk_window_get_focus_visible(node.window->window);
}

// Before the menu takes the focus: what has it, when the menu will give it back.
void remember_focus(Node& node) {
  auto* window = node.window->window;
  node.state_as<MenuState>().focus_before.set(
      gives_focus_back(node) ? gtk_root_get_focus(GTK_ROOT(window)) : nullptr);
}

// A menu opened by the pointer or for its row gives the focus back to what had it once it
// closes, so that Enter acts on that control (the row) rather than open the menu again; opened by
// the pointer, it shows no focus ring then.
void on_menu_active(Node& node, GtkToggleButton* toggle) {
  auto& state = node.state_as<MenuState>();
  bool open = gtk_toggle_button_get_active(toggle);
  auto* window = node.window->window;
  if (open) {
    g_object_set_data(G_OBJECT(toggle), "ravu-menu-by-pointer",
                      GINT_TO_POINTER(!gtk_window_get_focus_visible(window)));
    g_object_set_data(G_OBJECT(toggle), "ravu-menu-gives-back",
                      GINT_TO_POINTER(gives_focus_back(node)));
    state.for_row = false;
  } else if (g_object_get_data(G_OBJECT(toggle), "ravu-menu-gives-back") != nullptr) {
    auto before = state.focus_before.lock();
    state.focus_before.set(nullptr);
    const bool pointer = g_object_get_data(G_OBJECT(toggle), "ravu-menu-by-pointer") != nullptr;
    state.focus_ring = gtk::Source::idle(G_PRIORITY_DEFAULT, [window, before, pointer] {
      auto* widget = before.get();
      if (widget != nullptr && widget != gtk_root_get_focus(GTK_ROOT(window)) &&
          gtk_widget_get_root(widget) == GTK_ROOT(window) && gtk_widget_is_sensitive(widget) &&
          gtk_widget_get_mapped(widget)) {
        gtk_widget_grab_focus(widget);
      }
      if (pointer) gtk_window_set_focus_visible(window, false);
    });
  }
  for (auto* at = node.parent; at != nullptr; at = at->parent) {
    if (at->kind_name != "item") continue;
    if (at->outer) {
      if (open) {
        gtk_widget_add_css_class(at->outer.get(), "ravu-menu-open");
      } else {
        gtk_widget_remove_css_class(at->outer.get(), "ravu-menu-open");
      }
      appears_sync(at->outer.get());
    }
    break;
  }
}

// A compact menu placed straight in a list row (not a card) is a row menu, which the row can
// open itself.
bool wants_row_menu(const Node& node) {
  const auto* parent = node.parent;
  return parent != nullptr && parent->kind_name == "item" && !tile(*parent) && icon_only(node);
}

void place_for_custom_design(Node& node) {
  if (!style::custom_design()) return;
  if (auto* popover = popover_of(node)) place_dropdown(node, popover);
}

bool menu_create(Node& node) {
  auto& state = node.state_as<MenuState>();
  bool row = wants_row_menu(node);
  state.in_row = row;
  auto* button = row_menu_new();
  node.inner = gtk::Ref<GtkWidget>::share(button);
  bool image = icon_only(node);
  state.face.only_shown_page = true;
  GtkWidget* face = get_string(node.props, "presentation") == "avatar"
                        ? (state.avatar = avatar_face_new())
                        : face_new(state.face, image, false);
  if (nodes::member(node.props, "dot") != nullptr) {
    state.face_row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_box_append(GTK_BOX(state.face_row), face);
    face = face_with_dot(node, button, state.face_row, nullptr);
  }
  // A menu's label names a choice that can be long, such as a workspace's name: it gives way
  // with an ellipsis rather than hold its bar, and with it the window, wide. The accessible name
  // keeps the whole label.
  if (state.face.text_label != nullptr) {
    gtk_label_set_ellipsize(GTK_LABEL(state.face.text_label), PANGO_ELLIPSIZE_END);
  }
  if (state.face.platform != nullptr && ADW_IS_BUTTON_CONTENT(state.face.platform)) {
    adw_button_content_set_can_shrink(ADW_BUTTON_CONTENT(state.face.platform), true);
  }
  auto* raw = &node;
  row_menu_set_face(button, face, !image);
  node.outer = row ? node.inner : gtk::Ref<GtkWidget>::share(nodes::wrap_control(node, button));
  // A click leaves the focus where it was: once the menu closes, Enter goes on acting on that
  // control instead of opening the menu again.
  gtk_widget_set_focus_on_click(inner_toggle(node), false);
  state.toggled =
      gtk::Connection::connect(inner_toggle(node), "toggled", [raw](GtkToggleButton* toggle) {
        bool open = gtk_toggle_button_get_active(toggle) != 0;
        if (open) {
          remember_focus(*raw);
          rebuild_menu(*raw);
          place_for_custom_design(*raw);
        }
        row_menu_show(raw->inner.get(), open);
        on_menu_active(*raw, toggle);
      });
  gtk_widget_add_css_class(button, "ravu-control");
  return true;
}

void menu_update(Node& node) {
  auto& state = node.state_as<MenuState>();
  auto* button = node.inner.get();
  const auto* list = nodes::member(node.props, "entries");
  if (list == nullptr) list = nodes::member(node.props, "items");
  gtk_widget_set_visible(node.outer.get(),
                         !(list != nullptr && list->is_array() && list->get_array().empty()));
  gtk_widget_set_sensitive(node.outer.get(), node.enabled);
  if (row_menu(node)) {
    // A row menu is its own outer widget, so it carries the node's id instead of a wrapper.
    auto id = nodes::accessible_id(node);
    nodes::set_box_id(button, id ? std::optional<std::string_view>(*id) : std::nullopt);
  }
  std::string label(get_string(node.props, "label").value_or(""));
  bool image = state.face.text_label == nullptr;
  nodes::set_tooltip(
      button, image && !label.empty() ? std::optional<std::string_view>(label) : std::nullopt);
  // The toggle is the control that a screen reader reads.
  gtk_accessible_update_property(GTK_ACCESSIBLE(row_menu_toggle(button)),
                                 GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
  nodes::describe(GTK_WIDGET(row_menu_toggle(button)), node.props);
  if (state.avatar != nullptr) {
    avatar_face_update(state.avatar, node.props,
                       get_string(node.props, "avatar-size").value_or("small"));
    gtk_widget_add_css_class(button, "image-button");
  } else {
    face_update(state.face, recipe_button(button), label, nodes::icon_value(node, "icon"));
  }
  if (state.face_row != nullptr) {
    bool in_row = face_dot_update(node, button, state.face_row, nullptr, image);
    gtk_box_set_spacing(GTK_BOX(state.face_row), in_row ? rounded_metric("control.gap") : 0);
  }
  if (popover_open(node)) rebuild_menu(node);
  nodes::apply_style(node, button_recipe(node));
  set_size_class(button, node.props);
  gtk_widget_remove_css_class(button, "ravu-primary");
  bool primary = style::prop_is(node.props, "emphasis", "primary");
  if (primary) {
    gtk_widget_add_css_class(recipe_button(button), "ravu-primary");
  } else {
    gtk_widget_remove_css_class(recipe_button(button), "ravu-primary");
  }
  if (nodes::member(node.props, "overlay-align") != nullptr) {
    if (auto* parent = gtk_widget_get_parent(node.outer.get())) gtk_widget_queue_allocate(parent);
  }
}

void menu_destroy(Node& node) {
  if (auto* state = node.state_if<MenuState>()) state->entries.clear();
  if (node.inner && row_menu(node)) nodes::set_box_id(node.inner.get(), std::nullopt);
}

GtkWidget* menu_inner_button(Node& node) { return inner_toggle(node); }

void menu_state(Node& node, nodes::AgentState& out) {
  out.expanded = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(inner_toggle(node))) != 0;
}

GtkWidget* menu_agent_entry(Node& node, int index, std::string& name, std::string& label,
                            std::string&) {
  auto* state = node.state_if<MenuState>();
  if (state == nullptr || index < 0) return nullptr;
  int seen = 0;
  for (const auto& entry : state->entries) {
    auto* button = entry_button(node, entry);
    if (button == nullptr || !gtk_widget_get_mapped(button)) continue;
    if (seen++ != index) continue;
    name = entry.path;
    label = entry.label;
    return button;
  }
  return nullptr;
}

std::optional<std::string> menu_act(nodes::Act& act, std::string_view action, const Object& args,
                                    bool& handled) {
  if (!act.entry) return nodes::activate_act(act, action, args, handled);
  if (action != "choose") return std::nullopt;
  handled = true;
  auto* state = act.node->state_if<MenuState>();
  const MenuEntry* entry = nullptr;
  if (state != nullptr) {
    for (const auto& candidate : state->entries) {
      if (candidate.path == *act.entry) entry = &candidate;
    }
  }
  bool submenu = entry != nullptr && entry->submenu;
  if (submenu) nodes::act_after(act, nullptr, nullptr);
  if (auto* button = act.target.get()) gtk_widget_activate(button);
  if (!submenu && act.reply) act.reply(true, "null");
  return std::nullopt;
}

bool submenu_create(Node&) { return true; }

void submenu_update(Node& node) {
  auto* menu = node.parent;
  if (menu == nullptr || menu->kind_name != "menu" || !menu->mounted || !menu->inner) return;
  if (popover_open(*menu)) rebuild_menu(*menu);
}

}  // namespace

GtkPopover* menu_popover(Node& menu) { return menu_mounted(menu) ? popover_of(menu) : nullptr; }

void menu_popup(Node& menu, bool for_row) {
  if (!menu_mounted(menu)) return;
  menu.state_as<MenuState>().for_row = for_row && row_menu(menu);
  gtk_toggle_button_set_active(row_menu_toggle(menu.inner.get()), true);
}

const nodes::Kind menu_kind{
    .name = "menu",
    .role = "button",
    .name_prop = "label",
    .create = menu_create,
    .update = menu_update,
    .props_only = true,
    .destroy = menu_destroy,
    .agent_widget = menu_inner_button,
    .agent_state = menu_state,
    .agent_entry = menu_agent_entry,
    .act = menu_act,
};

const nodes::Kind submenu_kind{
    .name = "submenu",
    .create = submenu_create,
    .update = submenu_update,
    .props_only = true,
};

}  // namespace ravu::native::kinds
