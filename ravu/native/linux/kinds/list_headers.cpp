/*
 * Moves a list's header, footer and heading widgets between the box around the scroller, the
 * footed scroller around the rows, and the header items that GTK makes and recycles. list_append
 * picks the place when a child arrives; from then on the bind, unbind and teardown handlers of two
 * header factories move the widgets as header items come and go. ListState is shared by all of
 * them: it holds the one top header, the header factory and the section headers now bound. Work
 * that depends on sizes or on scrolling waits for a frame: menu_room_pass runs in the frame
 * clock's update phase, and show_top writes the adjustment from a tick.
 */
#include <algorithm>
#include <format>

#include "ravu/native/linux/kinds/box.hpp"
#include "ravu/native/linux/kinds/families.hpp"
#include "ravu/native/linux/kinds/image.hpp"
#include "ravu/native/linux/kinds/list.hpp"
#include "ravu/native/linux/kinds/list_footed.hpp"
#include "ravu/native/linux/kinds/list_state.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/layout.hpp"
#include "ravu/native/linux/style/queries.hpp"

// What a list shows besides its rows: header and footer children, the header that scrolls with
// the rows of a list without sections, and the title and heading of each section.
namespace ravu::native::kinds {
namespace {

using nodes::get_bool;
using nodes::get_string;
using nodes::member;

// Both keys sit on a section header's box and point at its own children. The data holds no
// reference, so the pointers are good as long as the box keeps those children.
constexpr const char* kTitleKey = "ravu-section-title";
constexpr const char* kMarkKey = "ravu-section-mark";

// The part of the list's outer box that holds the rows: the overlay over the scroller, placed
// before any header goes in front of it.
GtkWidget* list_area(Node& list) { return gtk_widget_get_last_child(list.outer.get()); }

// The parent's reference goes away here, so the caller must hold another one. For the widgets
// moved in this way that is state.top_header or the heading node's outer.
void take_from_parent(GtkWidget* widget) {
  auto* parent = gtk_widget_get_parent(widget);
  if (parent == nullptr) return;
  if (GTK_IS_BOX(parent)) {
    gtk_box_remove(GTK_BOX(parent), widget);
  } else {
    gtk_widget_unparent(widget);
  }
}

// Takes the top header out of a header item that GTK is letting go. With an empty model no header
// item will show it, so it returns to the list's own box; with rows left it stays without a
// parent, kept alive by top_header, until the next bind places it.
void header_back_to_box(ListState& state, GtkWidget* box) {
  auto* header = state.top_header.get();
  // Another header item may have bound first and taken the widget already. Then this box has
  // nothing to give back, and removing the header would pull it from its new place.
  if (header == nullptr || gtk_widget_get_parent(header) != box) return;
  auto* list = state.list_node;
  gtk_box_remove(GTK_BOX(box), header);
  if (state.tearing_down || list == nullptr || !list->outer) return;
  if (model_size(state.model.get()) == 0) {
    gtk_box_prepend(GTK_BOX(list->outer.get()), header);
  }
}

// The first heading child with an equal "section" prop wins. Children whose outer widget doesn't
// exist yet are passed over, and no match leaves the section with its title alone.
Node* heading_for(Node& list, std::string_view section) {
  for (auto& child : list.children) {
    if (child->kind_name == "heading" && child->outer &&
        get_string(child->props, "section") == section) {
      return child.get();
    }
  }
  return nullptr;
}

// The picture of the section's first row before the title, when the list names its field.
void show_section_mark(Node& list, GtkWidget* box, RavuNativeRow* row) {
  auto* mark = GTK_WIDGET(g_object_get_data(G_OBJECT(box), kMarkKey));
  mark_set_side(mark, style::rounded_metric("icon.small", 0));
  std::string path;
  const auto* image = member(list.props, "section-image");
  const auto* object = image == nullptr ? nullptr : image->if_object();
  // item() parses the row's JSON anew at each call, so it runs only when the list names a field
  // and the section has a row.
  if (object != nullptr && row != nullptr) {
    if (auto field = get_string(*object, "field")) {
      path = get_string(row_data(row).item(), *field).value_or("");
    }
  }
  picture_show(mark, path);
  // Without a picture the spacing drops to 0 as well, since the same spacing would otherwise stand
  // between the title and a heading placed after it.
  gtk_widget_set_visible(mark, !path.empty());
  gtk_box_set_spacing(GTK_BOX(box), path.empty() ? 0 : style::rounded_metric("control.gap", 0));
}

// The header's box, inside its move frame when the list animates moves.
GtkWidget* section_box(GtkListHeader* header) {
  auto* child = gtk_list_header_get_child(header);
  return is_move_frame(child) ? gtk_widget_get_first_child(child) : child;
}

// Fills a header item for the section it now stands for. It runs for recycled headers and, through
// rebind_section_headers, again for bound ones, so the steps clear what an earlier bind left: tone
// classes, the divider and the heading.
void bind_section_header(ListState& state, GtkListHeader* header) {
  auto* list = state.list_node;
  auto* box = section_box(header);
  if (list == nullptr || box == nullptr) return;
  // A rebind finds the header in the vector already; a second entry would make each later rebind
  // do the work twice.
  if (!std::ranges::contains(state.section_headers, header)) {
    state.section_headers.push_back(header);
  }
  // GTK gives the first row of the section as the header's item. It can be null, and then the
  // section is empty and section_header_show hides the header.
  auto* row = static_cast<RavuNativeRow*>(gtk_list_header_get_item(header));
  auto section =
      row == nullptr ? std::string() : std::string(section_value(state.model.get(), row));
  auto* title = GTK_WIDGET(g_object_get_data(G_OBJECT(box), kTitleKey));
  section_header_show(header, section);
  if (auto* frame = gtk_list_header_get_child(header); is_move_frame(frame)) {
    reset_move_frame(frame, "section:" + section);
  }
  show_section_mark(*list, box, row);
  nodes::remove_class_prefix(title, "ravu-tone-");
  gtk_widget_remove_css_class(title, "ravu-toned");
  nodes::tone_widget(title, get_string(list->props, "section-tone"));
  auto style = get_string(list->props, "section-style");
  // Setup has already styled the title as a label, so only a different style has to replace the
  // type classes here.
  if (style && *style != "label") {
    nodes::set_type_class(title, style);
    gtk_widget_remove_css_class(title, "caption-heading");
    nodes::add_platform_type(title, *style);
  }
  // Position 0 marks the list's first section. With "section-gap" set to "large", that one takes
  // the metric "row.padding-y" as its top margin and the later ones take "gap.large".
  bool first = gtk_list_header_get_start(header) == 0;
  if (auto gap = get_string(list->props, "section-gap")) {
    auto name = first ? std::string("row.padding-y") : std::format("gap.{}", *gap);
    gtk_widget_set_margin_top(box, static_cast<int>(std::lround(style::metric(name, 0))));
  }
  if (get_bool(list->props, "section-dividers", false) && !first) {
    gtk_widget_add_css_class(box, "ravu-section-divided");
  } else {
    gtk_widget_remove_css_class(box, "ravu-section-divided");
  }
  // The box holds the mark, the title and at most one heading, in that order, so whatever follows
  // the title is the heading of the last bind.
  auto* placed = gtk_widget_get_next_sibling(title);
  auto* heading = section.empty() ? nullptr : heading_for(*list, section);
  auto* wanted = heading == nullptr ? nullptr : heading->outer.get();
  // A heading that is already right stays where it is; taking it out and putting it back would
  // unroot it for nothing.
  if (placed == wanted) return;
  if (placed != nullptr) gtk_box_remove(GTK_BOX(box), placed);
  if (wanted != nullptr) {
    // The heading may still sit in another header item that GTK has not unbound yet, and
    // gtk_box_append takes only a widget without a parent.
    take_from_parent(wanted);
    gtk_box_append(GTK_BOX(box), wanted);
  }
}

// Connects a header handler and stores the connection in the state. The closure refers to the
// state itself, so the connections must not outlive it. The cast holds for factories set as header
// factories; a row factory would pass a GtkListItem instead.
void factory_keeps(ListState& state, GtkListItemFactory* factory, const char* signal,
                   void (*handler)(ListState&, GtkListHeader*)) {
  state.factory_signals.push_back(gtk::Connection::connect(
      factory, signal, [&state, handler](GtkSignalListItemFactory*, GObject* header) {
        handler(state, GTK_LIST_HEADER(header));
      }));
}

bool has_backdrop(const Node& node) {
  auto backdrop = get_string(node.props, "backdrop");
  return backdrop && !backdrop->empty();
}

// Whether the laid-out child shows something: it has a backdrop, draws by itself, or lays out
// children of its own.
bool shows_content(Node& child) {
  return has_backdrop(child) || !child.container || !nodes::layout_children(child).empty();
}

// Serves headers and footers alike. One without visible content is hidden as a whole, so that it
// takes no room above or below the rows.
void header_update(Node& node) {
  auto children = nodes::layout_children(node);
  bool visible = std::ranges::any_of(children, [](Node* child) { return shows_content(*child); });
  if (node.outer) gtk_widget_set_visible(node.outer.get(), visible);
  update_box(node);
  // The children laid out may have changed, and with them the widgets that need the margin for the
  // row menus.
  if (node.parent != nullptr && keyed_list(*node.parent)) {
    if (auto* state = list_state_if(*node.parent)) request_menu_room(*state);
  }
  // place_list_top looks at the backdrop of the header's first content, so a footer cannot alter
  // its result.
  if (node.kind_name == "header" && node.parent != nullptr && keyed_list(*node.parent)) {
    place_list_top(*node.parent);
  }
}

bool header_create(Node& node) { return create_box(node, GTK_ORIENTATION_VERTICAL); }

// Searches depth first in child order. A menu without its inner widget does not count, but its own
// children are still searched.
Node* first_menu(Node& node) {
  for (auto& child : node.children) {
    if (child->kind_name == "menu" && child->inner) return child.get();
    if (auto* found = first_menu(*child)) return found;
  }
  return nullptr;
}

// Returns the natural width of the menu in the first bound row, which stands in for all rows. It
// is 0 without bindings, for a tile, for a list with "menu-overlay", and when that row has no
// menu.
int menu_room_width(Node& list, ListState& state) {
  if (state.bindings.empty()) return 0;
  // Bindings are newest first; the first row is the one of the lowest position.
  Node* first = nullptr;
  // This start value equals GTK_INVALID_LIST_POSITION, so the strict comparison below also skips
  // items that hold no position.
  std::uint32_t lowest = UINT32_MAX;
  for (auto& binding : state.bindings) {
    auto position = gtk_list_item_get_position(binding.item);
    if (position < lowest) {
      lowest = position;
      first = binding.instance.get();
    }
  }
  if (first == nullptr || first->instance_owner != &list || tile(*first) ||
      get_bool(list.props, "menu-overlay", false)) {
    return 0;
  }
  auto* menu = first_menu(*first);
  if (menu == nullptr) return 0;
  int natural = 0;
  gtk_widget_measure(menu->inner.get(), GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &natural, nullptr,
                     nullptr);
  return natural;
}

// Gives the list's other children the same end margin as the room the row menus take, so their
// content ends in line with that of the rows. A room of 0 clears an earlier margin.
void menu_room_pass(ListState& state) {
  // The pass runs once per request. Disconnecting first lets a request made from now on connect a
  // new pass, as request_menu_room returns early while one is connected.
  state.menu_room.disconnect();
  auto* list = state.list_node;
  if (list == nullptr) return;
  std::vector<Node*> widgets;
  for (auto& child : list->children) {
    // Full-width children are to reach past the menus, so they keep their margin.
    if (get_bool(child->props, "full-width", false) || !child->mounted) continue;
    for (auto* laid : nodes::layout_children(*child)) widgets.push_back(laid);
  }
  if (widgets.empty()) return;
  int room = menu_room_width(*list, state);
  for (auto* widget : widgets) {
    if (widget->container) gtk_widget_set_margin_end(widget->container.get(), room);
  }
}

}  // namespace

// Asks for one measuring pass in the next update phase. While the view is unmapped the wish is
// only noted, and menu_room_mapped takes it up once the view shows.
void request_menu_room(ListState& state) {
  auto* view = state.view_widget();
  if (view == nullptr || !gtk_widget_get_mapped(view)) {
    state.menu_room_wanted = true;
    return;
  }
  // Several requests before the next frame share the pass that is already connected.
  if (state.menu_room.connected()) return;
  auto* clock = gtk_widget_get_frame_clock(view);
  if (clock == nullptr) return;
  state.menu_room = gtk::Connection::connect(
      clock, "update", [&state](GdkFrameClock*) { menu_room_pass(state); }, true);
  // Without this an idle clock would draw no frame, and the pass would wait until something else
  // asked for one.
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_UPDATE);
}

void menu_room_mapped(ListState& state, bool mapped) {
  if (!mapped) {
    state.menu_room.disconnect();
    return;
  }
  // The flag is cleared before the call because request_menu_room sets it again if the view is
  // still not mapped.
  if (std::exchange(state.menu_room_wanted, false)) request_menu_room(state);
}

// Marks the list for styling when it is the first child laid out in a parent that itself sits
// directly in a pane, and marks it further when its header begins with a backdrop.
void place_list_top(Node& list) {
  if (!list.outer) return;
  auto* outer = list.outer.get();
  auto* parent = nodes::layout_parent(list);
  bool top = false, backdrop = false;
  if (parent != nullptr) {
    auto siblings = nodes::layout_children(*parent);
    auto* grand = nodes::layout_parent(*parent);
    top = !siblings.empty() && siblings.front() == &list && grand != nullptr &&
          grand->kind_name == "pane";
  }
  if (top) {
    for (auto& child : list.children) {
      if (child->kind_name != "header") continue;
      if (child->mounted) {
        auto content = nodes::layout_children(*child);
        backdrop = !content.empty() && has_backdrop(*content.front());
      }
      // Only the first header child counts, even when it is not mounted.
      break;
    }
  }
  // Both classes are set or removed on each call, so a list that lost its place at the top also
  // loses the classes.
  auto mark = [outer](const char* name, bool on) {
    if (on) {
      gtk_widget_add_css_class(outer, name);
    } else {
      gtk_widget_remove_css_class(outer, name);
    }
  };
  mark("ravu-pane-top", top);
  mark("ravu-backdrop-top", top && backdrop);
}

// Places a child by its kind. Footers, grid headers and full-width headers of a list with sections
// go into the footed scroller. The other headers go above the rows in the outer box, and in a list
// view without sections they move on into the first header item unless they are full-width.
void list_append(Node& list, Node& child) {
  if (child.instance_owner == &list) return;  // Rows go into list items.
  auto* state = list_state_if(list);
  auto* view = state == nullptr ? nullptr : state->view_widget();
  if (view == nullptr || !list.outer) return;
  auto* outer = list.outer.get();
  auto* placed = child.outer.get();
  if (child.kind_name == "heading") {
    // GTK ignores a factory that is already set, so it is taken off first. Setting it again makes
    // GTK bind the headers anew, and bind_section_header then finds the new heading.
    if (GTK_IS_LIST_VIEW(view) && state->header_factory) {
      gtk_list_view_set_header_factory(GTK_LIST_VIEW(view), nullptr);
      gtk_list_view_set_header_factory(GTK_LIST_VIEW(view), state->header_factory.get());
    }
    return;
  }
  bool sections = model_section_field(state->model.get()).has_value();
  bool footer = child.kind_name == "footer";
  if (footer || GTK_IS_GRID_VIEW(view) ||
      (sections && get_bool(child.props, "full-width", false))) {
    // Scrolls with the rows: the footed scroller holds it above or below them.
    gtk_widget_add_css_class(placed, footer ? "ravu-list-footer" : "ravu-list-header");
    auto* footed = list_footed(*state);
    if (footer) {
      footed_set_footer(footed, placed);
    } else {
      footed_set_header(footed, placed);
    }
    // Moving the focus into the header scrolls to the start, and into the footer to the end, so
    // that the focused widget comes into view.
    auto* focus = gtk_event_controller_focus_new();
    state->widget_signals.push_back(gtk::Connection::connect(
        focus, "enter",
        [footed, footer](GtkEventControllerFocus*) { footed_scroll_to(footed, footer); }));
    gtk_widget_add_controller(placed, focus);
    return;
  }
  gtk_widget_add_css_class(placed, "ravu-list-header");
  // A homogeneous box would give the header as much height as the rows.
  if (member(list.props, "scrolls") == nullptr) gtk_box_set_homogeneous(GTK_BOX(outer), false);
  // list_area takes the last child, and headers are only ever prepended, so the rows' overlay
  // stays last and takes the height that is left.
  gtk_widget_set_vexpand(list_area(list), true);
  gtk_box_prepend(GTK_BOX(outer), placed);
  // These headers stay fixed above the rows. Only what follows makes a header scroll along.
  if (sections || !GTK_IS_LIST_VIEW(view) || get_bool(child.props, "full-width", false)) return;

  // This reference keeps the header alive while it has no parent on its way between the outer box
  // and a header item.
  state->top_header = gtk::Ref<GtkWidget>::share(placed);
  nodes::set_focus_first(outer, placed, view);
  auto* focus = gtk_event_controller_focus_new();
  state->widget_signals.push_back(gtk::Connection::connect(
      focus, "enter", [state](GtkEventControllerFocus*) { show_top(*state); }));
  gtk_widget_add_controller(placed, focus);
  // Without a section field all rows form one section, so this factory yields a single header item
  // at the top, which carries the header.
  if (!state->header_factory) {
    state->header_factory = top_header_factory(*state);
    gtk_widget_add_css_class(view, "ravu-has-header");
    gtk_list_view_set_header_factory(GTK_LIST_VIEW(view), state->header_factory.get());
  }
  if (model_size(state->model.get()) > 0) {
    // The list has rows: the header waits in the rows' single section header.
    gtk_box_remove(GTK_BOX(outer), placed);
  }
}

// Returns the footed scroller around the rows and builds it on first use, so a list without such
// children keeps its view directly in the scroller.
GtkWidget* list_footed(ListState& state) {
  auto* view = state.view_widget();
  auto* parent = gtk_widget_get_parent(view);
  if (is_footed(parent)) return parent;
  // Taking the view out drops the scroller's reference, which might be the last one; this one
  // carries the view over to footed_new.
  g_object_ref(view);
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(state.scroller), nullptr);
  auto* footed = footed_new(view);
  g_object_unref(view);
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(state.scroller), footed);
  // The scroller now has a new child with its own vertical adjustment, so the watches have to be
  // set up again.
  watch_adjustments(state);
  return footed;
}

// Lists that are part of a row and horizontal lists get no inset. For the others even 0 pixels
// builds the footed scroller.
void list_inset(Node& list, int pixels) {
  auto* state = list_state_if(list);
  if (state == nullptr || state->view_widget() == nullptr || list.instance_owner != nullptr ||
      style::prop_is(list.props, "orientation", "horizontal")) {
    return;
  }
  footed_set_inset(list_footed(*state), pixels);
}

// Makes header items that are empty boxes; the one top header moves into the box being bound and
// out again when GTK lets it go.
gtk::Ref<GtkListItemFactory> top_header_factory(ListState& state) {
  auto factory = gtk::Ref<GtkListItemFactory>::adopt(gtk_signal_list_item_factory_new());
  factory_keeps(state, factory.get(), "setup", [](ListState&, GtkListHeader* header) {
    gtk_list_header_set_child(header, gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  });
  factory_keeps(state, factory.get(), "bind", [](ListState& state, GtkListHeader* header) {
    auto* box = gtk_list_header_get_child(header);
    auto* top = state.top_header.get();
    if (top == nullptr || box == nullptr) return;
    if (gtk_widget_get_parent(top) != box) {
      take_from_parent(top);
      gtk_box_append(GTK_BOX(box), top);
    }
    // The header has just taken room above the first row. A list that stood at its top scrolls to
    // the start again, so the header is seen.
    if (state.at_top) show_top(state);
  });
  auto give_back = [](ListState& state, GtkListHeader* header) {
    if (auto* box = gtk_list_header_get_child(header)) header_back_to_box(state, box);
  };
  // An item can be unbound and later torn down. The second call finds the header outside the box
  // and does nothing.
  factory_keeps(state, factory.get(), "unbind", give_back);
  factory_keeps(state, factory.get(), "teardown", give_back);
  return factory;
}

// Accepts a header whose child is the title label itself as well as one with the box that
// section_header_factory builds. An empty text hides the header.
void section_header_show(GtkListHeader* header, std::string_view text) {
  auto* child = section_box(header);
  if (child == nullptr) return;
  auto* title = GTK_IS_LABEL(child)
                    ? child
                    : static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(child), kTitleKey));
  if (title == nullptr) return;
  gtk_label_set_text(GTK_LABEL(title), std::string(text).c_str());
  // The box, its move frame when it has one, and the header widget show and hide together.
  auto* outer = gtk_list_header_get_child(header);
  gtk_widget_set_visible(child, !text.empty());
  if (outer != child) gtk_widget_set_visible(outer, !text.empty());
  if (auto* parent = gtk_widget_get_parent(outer)) gtk_widget_set_visible(parent, !text.empty());
}

// Builds the widgets once per header item at setup and leaves the content to bind_section_header.
gtk::Ref<GtkListItemFactory> section_header_factory(ListState& state) {
  auto factory = gtk::Ref<GtkListItemFactory>::adopt(gtk_signal_list_item_factory_new());
  factory_keeps(state, factory.get(), "setup", [](ListState& state, GtkListHeader* header) {
    auto* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    auto* mark = mark_new();
    gtk_widget_set_valign(mark, GTK_ALIGN_CENTER);
    gtk_widget_set_visible(mark, false);
    gtk_box_append(GTK_BOX(box), mark);
    g_object_set_data(G_OBJECT(box), kMarkKey, mark);
    auto* title = gtk_label_new(nullptr);
    gtk_label_set_xalign(GTK_LABEL(title), 0);
    gtk_widget_add_css_class(title, "ravu-type-label");
    gtk_widget_add_css_class(title, "ravu-section-title");
    nodes::add_platform_type(title, "label");
    gtk_widget_set_hexpand(title, true);
    gtk_box_append(GTK_BOX(box), title);
    g_object_set_data(G_OBJECT(box), kTitleKey, title);
    auto* list = state.list_node;
    // Read at setup only, so header items that exist already keep their structure when the prop
    // changes.
    bool moves = list != nullptr && get_bool(list->props, "animate-moves", false);
    gtk_list_header_set_child(header, moves ? move_frame_new(box) : box);
  });
  factory_keeps(state, factory.get(), "bind", bind_section_header);
  // section_headers holds bare pointers, so a header must leave it before GTK frees the item.
  auto forget = [](ListState& state, GtkListHeader* header) {
    std::erase(state.section_headers, header);
  };
  factory_keeps(state, factory.get(), "unbind", forget);
  factory_keeps(state, factory.get(), "teardown", forget);
  return factory;
}

void rebind_section_headers(ListState& state) {
  // Walks a copy, since the bind and unbind handlers change the vector.
  for (auto* header : std::vector(state.section_headers)) bind_section_header(state, header);
}

bool heads_its_top(const ListState& state) {
  return state.top_header || (state.list_node != nullptr &&
                              nodes::member(state.list_node->props, "section") != nullptr);
}

// Scrolls the rows to their start in a later frame. Calls while a tick is pending are dropped, as
// are calls for a list with neither a top header nor a "section" prop.
void show_top(ListState& state) {
  auto* view = state.view_widget();
  if (view == nullptr || state.header_tick.active() || !heads_its_top(state)) return;
  state.header_tick.start(view, [&state](GdkFrameClock*) {
    if (auto* view = state.view_widget()) {
      auto* down = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view));
      if (down != nullptr) gtk_adjustment_set_value(down, gtk_adjustment_get_lower(down));
    }
    // The bind handler of top_header_factory reads this flag to scroll up again when the header
    // returns.
    state.at_top = true;
    return false;
  });
}

const nodes::Kind header_kind{
    .name = "header",
    .create = header_create,
    .update = header_update,
};

// Footers share the header's functions; header_update and list_append tell the two apart by
// kind_name.
const nodes::Kind footer_kind{
    .name = "footer",
    .create = header_create,
    .update = header_update,
};

}  // namespace ravu::native::kinds
