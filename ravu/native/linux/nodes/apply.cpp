#include "ravu/native/linux/nodes/apply.hpp"

#include <algorithm>
#include <array>
#include <format>
#include <string>
#include <utility>

#include <fontconfig/fontconfig.h>
#include <malloc.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include "ravu/native/linux/bridge/callbacks.hpp"
#include "ravu/native/linux/bridge/host.hpp"
#include "ravu/native/linux/bridge/state.hpp"
#include "ravu/native/linux/bridge/windows.hpp"
#include "ravu/native/linux/gtk/compat.hpp"
#include "ravu/native/linux/kinds/list.hpp"
#include "ravu/native/linux/kinds/scroll.hpp"
#include "ravu/native/linux/kinds/window.hpp"
#include "ravu/native/linux/nodes/batch_text.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/input.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/layout.hpp"
#include "ravu/native/linux/nodes/tree.hpp"

namespace ravu::native::nodes {

// The size from which a batch's text is large enough to give its memory back once applied.
constexpr std::size_t kLargeBatch = 1 << 20;

namespace {

// The live UI states, newest first. Plain storage without a destructor, so that a window table
// torn down when the process ends still finds it.
struct Registry {
  std::array<UiState*, max_windows> states{};
  std::size_t count = 0;

  void add(UiState* state) {
    if (count == states.size()) return;
    std::copy_backward(states.begin(), states.begin() + count, states.begin() + count + 1);
    states[0] = state;
    ++count;
  }
  void remove(UiState* state) {
    auto end = std::remove(states.begin(), states.begin() + count, state);
    count = static_cast<std::size_t>(end - states.begin());
  }
  std::span<UiState* const> all() const { return std::span(states.data(), count); }
};
constinit Registry registry;

std::uint32_t restyle_count = 0;

// The font files a custom design has registered, by path.
std::vector<std::string>& registered_fonts() {
  static std::vector<std::string> fonts;
  return fonts;
}

constexpr std::array<std::string_view, 6> kRowOps{"insert", "remove", "move",
                                                  "update", "aside",  "back"};

bool is_row_op(std::string_view name) { return std::ranges::find(kRowOps, name) != kRowOps.end(); }

void answer(UiState& state, std::uint64_t batch, const Outcome& outcome) {
  auto value = std::format(R"({{"batch":{})", batch);
  if (outcome) value += std::format(R"(,"message":{})", quoted_json(*outcome));
  value += '}';
  emit_window_event(state, outcome ? "error" : "applied", value);
}

void report_active(UiState& state) {
  if (!state.root || !emits(*state.root, "focus")) return;
  int active = gtk_window_is_active(state.window) ? 1 : 0;
  if (active == state.last_active) return;
  state.last_active = active;
  emit_window_event(state, "focus", active != 0 ? "true" : "false");
}

bool hex_colour(const json::Value* value) {
  if (value == nullptr || !value->is_string()) return false;
  std::string_view text = value->get_string();
  return text.size() == 9 && text[0] == '#' &&
         std::all_of(text.begin() + 1, text.end(), [](char c) { return g_ascii_isxdigit(c); });
}

bool register_font(UiState& state, std::uint64_t batch, const std::string& path) {
  auto& fonts = registered_fonts();
  if (std::ranges::find(fonts, path) != fonts.end()) return true;
  if (!FcConfigAppFontAddFile(FcConfigGetCurrent(),
                              reinterpret_cast<const FcChar8*>(path.c_str()))) {
    answer(state, batch,
           std::format("could not register font '{}': fontconfig could not load the file", path));
    return false;
  }
  pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(pango_cairo_font_map_get_default()));
  fonts.push_back(path);
  return true;
}

Outcome apply_design(UiState& state, std::uint64_t batch, const json::Object& op) {
  auto mode = get_string(op, "mode");
  const auto* appearance = member(op, "appearance");
  const auto* metrics = member(op, "metrics");
  if (!mode || (*mode != "native" && *mode != "custom") || metrics == nullptr) {
    return "invalid design operation";
  }
  if (const auto* fonts = member(op, "fonts"); fonts != nullptr && fonts->is_array()) {
    for (const auto& path : fonts->get_array()) {
      if (path.is_string()) register_font(state, batch, std::string(path.get_string()));
    }
  }
  auto& documents = design();
  if (*mode == "native") {
    const auto* accent = member(op, "accent");
    if (accent != nullptr &&
        (!hex_colour(member(*accent, "light")) || !hex_colour(member(*accent, "dark")))) {
      return "invalid native accent";
    }
    if (member(*metrics, "values") == nullptr) return "invalid native metrics";
    documents.appearance = nullptr;
    documents.metrics = *metrics;
    documents.accent = accent == nullptr ? json::Value(nullptr) : *accent;
  } else {
    const auto* scheme = appearance == nullptr ? nullptr : member(*appearance, "scheme");
    bool scheme_known = scheme != nullptr && scheme->is_string() &&
                        (scheme->get_string() == "system" || scheme->get_string() == "light" ||
                         scheme->get_string() == "dark");
    if (!scheme_known || member(*appearance, "light") == nullptr ||
        member(*appearance, "dark") == nullptr || member(*appearance, "style") == nullptr) {
      return "invalid custom appearance";
    }
    if (member(*metrics, "values") == nullptr || member(*metrics, "scale") == nullptr) {
      return "invalid custom metrics";
    }
    documents.appearance = *appearance;
    documents.metrics = *metrics;
    documents.accent = nullptr;
    const auto* fonts = member(*member(*appearance, "style"), "fonts");
    if (const auto* paths = fonts == nullptr ? nullptr : fonts->if_array()) {
      for (const auto& path : *paths) {
        if (path.is_string()) register_font(state, batch, std::string(path.get_string()));
      }
    }
  }
  style::ensure_css(state);
  style::rebuild_css();
  restyle_all();
  return std::nullopt;
}

Outcome apply_create(UiState& state, const json::Object& op) {
  auto node = node_from_json(state, json::Value(op), false);
  if (!node) return "invalid create operation";
  if (find_node(state, node->id) != nullptr || find_definition(state, node->id) != nullptr) {
    return "duplicate node";
  }
  const auto* parent_id = member(op, "parent");
  if (parent_id == nullptr || parent_id->is_null()) {
    if (state.root || node->kind_name != "window" || node->id != 0) return "invalid root node";
    if (!mount(*node)) return "could not create node";
    state.root = std::move(node);
    return std::nullopt;
  }
  auto parent_number = as_u32(parent_id);
  if (!parent_number) return "invalid parent node";
  auto* parent = find_node(state, *parent_number);
  if (parent == nullptr) return "parent node does not exist";
  auto* added = node.get();
  link_child(*parent, std::move(node));
  if (parent->mounted && shows(*parent, *added) && !kinds::hidden_below(*added)) {
    if (!mount(*added)) {
      std::erase_if(parent->children, [&](const auto& child) { return child.get() == added; });
      return "could not create node";
    }
  }
  if (added->mounted) {
    if (auto* layout = layout_parent(*added)) refresh(*layout);
  }
  return std::nullopt;
}

Outcome set_live(Node& node, const json::Object& props, std::optional<std::uint64_t> sequence) {
  auto echo = node.kind->echo_prop();
  bool has_echo = !echo.empty() && props.contains(echo);
  if (has_echo && !sequence) return "echo set is missing seq";
  bool stale = sequence && *sequence < node.echo_sequence;
  for (const auto& field : props) {
    if (field.key().empty()) return "invalid set property";
    if (has_echo && field.key() == echo && stale) continue;
    set_prop(node.props, field.key(), field.value());
  }
  if (!echo.empty() && sequence && !stale) node.echo_sequence = *sequence;
  refresh(node);
  if (props.contains("grow")) {
    if (auto* owner = layout_owner(node)) refresh(*owner);
  }
  if (props.contains("emphasis")) restyle(node.children);
  if (!mount_children(node)) return "could not create node";
  return std::nullopt;
}

Outcome set_every_live(Node& node, std::uint32_t id, const json::Object& props,
                       std::optional<std::uint64_t> sequence) {
  if (node.id == id) {
    if (auto failed = set_live(node, props, sequence)) return failed;
  }
  for (auto& child : node.children) {
    if (auto failed = set_every_live(*child, id, props, sequence)) return failed;
  }
  for (auto* instance : instances_of(node)) {
    if (auto failed = set_every_live(*instance, id, props, sequence)) return failed;
  }
  return std::nullopt;
}

Outcome apply_set(UiState& state, const json::Object& op) {
  const auto* props = member(op, "props");
  auto id = as_u32(member(op, "node"));
  if (props == nullptr || !props->is_object() || !id) return "invalid set operation";
  std::optional<std::uint64_t> sequence;
  if (const auto* seq = member(op, "seq")) {
    sequence = as_whole(seq);
    if (!sequence) return "invalid text sequence";
  }
  const auto& changes = props->get_object();
  if (auto* node = find_node(state, *id)) return set_live(*node, changes, sequence);
  auto* definition = find_definition(state, *id);
  if (definition == nullptr) return "set node does not exist";
  for (const auto& field : changes) {
    if (field.key().empty()) return "could not store template set";
    set_prop(definition->props, field.key(), field.value());
  }
  if (definition->kind_name == "col" && definition->parent != nullptr &&
      definition->parent->parent != nullptr) {
    refresh(*definition->parent->parent);
  }
  // The live copies of a template's node are all in the rows of the list that holds it, and
  // those of a nested list's node in the rows of the outermost list around it.
  auto* holder = definition->parent;
  while (holder != nullptr && holder->is_definition) holder = holder->parent;
  if (holder == nullptr) {
    return state.root ? set_every_live(*state.root, *id, changes, sequence) : std::nullopt;
  }
  for (auto* instance : instances_of(*holder)) {
    if (auto failed = set_every_live(*instance, *id, changes, sequence)) return failed;
  }
  return std::nullopt;
}

// Whether a hidden node lies inside open popovers or dialogs, where it may still take focus.
bool inside_open_surface(const Node& node) {
  bool any = false;
  for (auto* at = node.parent; at != nullptr; at = at->parent) {
    if (at->kind_name != "popover" && at->kind_name != "dialog") continue;
    if (!get_bool(at->props, "open", false)) return false;
    any = true;
  }
  return any;
}

void collect_viewports(GtkWidget* widget, std::vector<GtkWidget*>& out) {
  for (auto* at = widget; at != nullptr; at = gtk_widget_get_parent(at)) {
    if (GTK_IS_VIEWPORT(at) && gtk_viewport_get_scroll_to_focus(GTK_VIEWPORT(at)) &&
        std::ranges::find(out, at) == out.end()) {
      out.push_back(at);
    }
  }
}

void force_close_stale_dialog(UiState& state) {
  if (state.presented_dialog == nullptr) return;
  if (!state.dialog_queue.empty() && state.dialog_queue.front() == state.presented_dialog) return;
  if (state.presented_dialog->inner && ADW_IS_DIALOG(state.presented_dialog->inner.get())) {
    adw_dialog_force_close(ADW_DIALOG(state.presented_dialog->inner.get()));
  }
  state.presented_dialog = nullptr;
}

// A focus that the application moves after a key shows where the keyboard is now. GTK shows the
// ring only while the window's focus-visible is set, and the removal of the focused control (a
// row deleted from the keyboard) takes it away.
void show_focus_after_keys(UiState& state) {
  if (state.keyboard_gesture) gtk_window_set_focus_visible(state.window, true);
}

// Notes whether each gesture in the window comes from the keys or from a pointer or a touch,
// and shows the focus on Tab.
void watch_gestures(UiState& state) {
  auto* controller = gtk_event_controller_legacy_new();
  gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_CAPTURE);
  state.gestures = gtk::Ref<GtkEventController>::share(controller);
  gtk_widget_add_controller(GTK_WIDGET(state.window), controller);
  state.window_signals.push_back(gtk::Connection::connect(
      controller, "event", [&state](GtkEventControllerLegacy*, GdkEvent* event) -> gboolean {
        const auto type = gdk_event_get_event_type(event);
        if (type == GDK_KEY_PRESS || type == GDK_BUTTON_PRESS || type == GDK_TOUCH_BEGIN) {
          state.person_input = true;
          state.person_input_end =
              gtk::Source::idle(G_PRIORITY_HIGH, [&state] { state.person_input = false; });
        }
        switch (type) {
          case GDK_KEY_PRESS:
            state.keyboard_gesture = true;
            // Tab shows where the focus is even when it has nowhere else to go, as on a page
            // whose one control holds it already: the toolkit shows the ring only on a move.
            if (const auto key = gdk_key_event_get_keyval(event);
                key == GDK_KEY_Tab || key == GDK_KEY_ISO_Left_Tab || key == GDK_KEY_KP_Tab) {
              gtk_window_set_focus_visible(state.window, true);
            }
            break;
          case GDK_BUTTON_PRESS:
          case GDK_TOUCH_BEGIN: state.keyboard_gesture = false; break;
          default: break;
        }
        return false;
      }));
  // The toolkit hides the ring on its own when the window changes around the focus: a resize, a
  // line that comes or goes above it, the pointer crossing what moved under it. While the person
  // is on the keys, the ring stays where the next key goes; a press or a touch hides it.
  state.window_signals.push_back(gtk::Connection::connect(
      state.window, "notify::focus-visible", [&state](GtkWindow* window, GParamSpec*) {
        if (state.keyboard_gesture && !gtk_window_get_focus_visible(window)) {
          gtk_window_set_focus_visible(window, true);
        }
      }));
}

Outcome apply_focus(UiState& state, const json::Object& op) {
  auto id = as_u32(member(op, "node"));
  const auto* key = member(op, "key");
  const auto* reveal = member(op, "reveal");
  if (!id || (key != nullptr && !key->is_string()) || (reveal != nullptr && !reveal->is_bool())) {
    return "invalid focus operation";
  }
  const auto* list_row = member(op, "row");
  if (list_row != nullptr && (!list_row->is_string() || key != nullptr)) {
    return "invalid focus operation";
  }
  // Asked for as long as the person has not moved the focus since: once they have, it stays
  // where they put it, and the runtime is told again where that is.
  if (const auto* moves = member(op, "moves")) {
    auto wanted = as_whole(moves);
    if (!wanted) return "invalid focus operation";
    if (*wanted != state.person_focus_moves) {
      report_focus_again(state);
      return std::nullopt;
    }
  }
  std::optional<std::string_view> row;
  if (key != nullptr) row = std::string_view(key->get_string());
  auto* node = find_live_node(state, *id, row);
  if (node == nullptr || !node->mounted || !node->inner) return "focus node is not mounted";
  if (list_row != nullptr) {
    if (!kinds::keyed_list(*node)) return "focus row needs a list";
    if (!kinds::focus_row(*node, std::string(list_row->get_string()))) {
      return "focus row is not in the list";
    }
    show_focus_after_keys(state);
    return std::nullopt;
  }
  auto* widget = node->inner.get();
  if (!gtk_widget_is_visible(widget) && gtk_widget_get_visible(GTK_WIDGET(state.window)) &&
      !inside_open_surface(*node)) {
    return "focus node is not mounted";
  }
  force_close_stale_dialog(state);
  std::vector<GtkWidget*> held;
  std::optional<kinds::FocusInPlace> in_place;
  if (reveal != nullptr && !reveal->get_bool()) {
    in_place.emplace();
    collect_viewports(widget, held);
    for (auto* at = gtk_widget_get_focus_child(GTK_WIDGET(state.window)); at != nullptr;
         at = gtk_widget_get_focus_child(at)) {
      collect_viewports(at, held);
    }
    for (auto* viewport : held) gtk_viewport_set_scroll_to_focus(GTK_VIEWPORT(viewport), false);
  }
  // A field can be given its selection back with the keyboard: {"anchor", "focus"}.
  if (const auto* select = member(op, "select")) {
    auto anchor = as_u32(member(*select, "anchor"));
    auto caret = as_u32(member(*select, "focus"));
    if (!anchor || !caret) return "invalid focus operation";
    select_with_focus(*node, static_cast<int>(*anchor), static_cast<int>(*caret));
  }
  state.placing_focus = true;
  bool focused = focus(*node);
  state.placing_focus = false;
  in_place.reset();
  for (auto* viewport : held) gtk_viewport_set_scroll_to_focus(GTK_VIEWPORT(viewport), true);
  if (!focused) return "focus node cannot take focus";
  show_focus_after_keys(state);
  return std::nullopt;
}

Outcome apply_insert_text(UiState& state, const json::Object& op) {
  auto text = get_string(op, "text");
  auto id = as_u32(member(op, "node"));
  if (!text || !id) return "invalid insert-text operation";
  auto* node = find_live_node(state, *id, std::nullopt);
  if (node == nullptr || !node->mounted || !node->inner || node->kind_name != "text-field" ||
      !gtk_widget_is_sensitive(node->inner.get())) {
    return "insert-text requires an enabled mounted text-field";
  }
  field_insert_text(*node, *text);
  return std::nullopt;
}

Outcome apply_scroll(UiState& state, const json::Object& op, bool to_end) {
  auto id = as_u32(member(op, "node"));
  const auto* key = member(op, "key");
  if (!id) return to_end ? "invalid scroll-to-end operation" : "invalid scroll-into-view operation";
  if (!to_end && key != nullptr && !key->is_string()) return "invalid scroll-into-view operation";
  std::optional<std::string_view> row;
  if (!to_end && key != nullptr) row = std::string_view(key->get_string());
  auto* node = find_live_node(state, *id, row);
  // A row far from the view has no widgets; its list scrolls to it.
  if (node == nullptr && row) kinds::reveal_unbound_row(state, *id, *row);
  if (node == nullptr || !node->mounted) return std::nullopt;
  // Scrolling to the end belongs to the scroll kind; other nodes stay where they are.
  if (to_end) {
    kinds::scroll_to_end(*node);
    return std::nullopt;
  }
  if (node->outer && !kinds::list_reveal(*node)) state.scroll_tick = kinds::scroll_into_view(*node);
  return std::nullopt;
}

Outcome apply_rows(UiState& state, json::Array& ops, std::size_t& at) {
  const auto& first = ops[at].get_object();
  auto id = as_u32(member(first, "node"));
  std::size_t end = at + 1;
  if (id) {
    while (end < ops.size()) {
      const auto* next = ops[end].if_object();
      auto name = next == nullptr ? std::nullopt : get_string(*next, "op");
      if (!name || !is_row_op(*name) || as_u32(member(*next, "node")) != id) break;
      ++end;
    }
  }
  auto run = std::span(ops.data() + at, end - at);
  at = end;
  auto* node = id ? find_node(state, *id) : nullptr;
  if (node == nullptr || node->kind->rows == nullptr) return "row operation on a node without rows";
  return node->kind->rows(*node, run);
}

// The windows on screen whose parent is `window`.
std::vector<GtkWindow*> shown_children(GtkWindow* window) {
  std::vector<GtkWindow*> out;
  auto* toplevels = gtk_window_list_toplevels();
  for (auto* at = toplevels; at != nullptr; at = at->next) {
    auto* other = GTK_WINDOW(at->data);
    if (other != window && gtk_window_get_transient_for(other) == window &&
        gtk_widget_get_visible(GTK_WIDGET(other))) {
      out.push_back(other);
    }
  }
  g_list_free(toplevels);
  return out;
}

// A dialog of the window that has the keyboard stands in front, over the window's own child
// windows too, which the window manager otherwise keeps above their parent: the question asked
// there would stand under them, unseen. The children let go of the window while it is asked, and
// one that is clicked or comes forward while it stands brings the window and its question back
// in front of it, as a question waits over the windows it was asked for.
void lift_over_children(UiState& state) {
  if (state.presented_dialog == nullptr || !gtk_window_is_active(state.window)) return;
  const auto children = shown_children(state.window);
  if (children.empty()) return;
  for (auto* child : children) {
    state.lifted_over.emplace_back(child);
    state.lifted_watches.push_back(
        gtk::Connection::connect(child, "notify::is-active", [&state](GtkWindow* at, GParamSpec*) {
          if (state.presented_dialog != nullptr && gtk_window_is_active(at)) {
            gtk_window_present(state.window);
          }
        }));
    gtk_window_set_transient_for(child, nullptr);
  }
  gtk_window_present(state.window);
}

// Once the dialog is answered, the children still shown stand above their parent again.
void give_children_back(UiState& state) {
  if (state.presented_dialog != nullptr) return;
  state.lifted_watches.clear();
  for (const auto& lifted : std::exchange(state.lifted_over, {})) {
    auto child = lifted.lock();
    if (child && gtk_widget_get_visible(GTK_WIDGET(child.get()))) {
      gtk_window_set_transient_for(child.get(), state.window);
    }
  }
}

void after_batch(UiState& state, std::uint64_t batch, const Outcome& outcome) {
  placement_moved(GTK_WIDGET(state.window));
  force_close_stale_dialog(state);
  if (!state.dialog_queue.empty() && state.dialog_queue.front() != state.presented_dialog) {
    state.presented_dialog = state.dialog_queue.front();
    if (state.presented_dialog->inner && ADW_IS_DIALOG(state.presented_dialog->inner.get())) {
      // Keys typed meanwhile wait for the dialog's focus, which it takes once it is on screen.
      focus_deferred(state);
      auto* dialog = ADW_DIALOG(state.presented_dialog->inner.get());
      adw_dialog_present(dialog, state.window_node_box);
      focus_on_presenting(*state.presented_dialog, adw_dialog_get_focus(dialog));
    }
    lift_over_children(state);
  }
  give_children_back(state);
  kinds::sync_bars(state);
  // The labels the batch changed are laid out again before a question from the bus that the same
  // turn of the loop takes after the batch.
  gtk::remake_lost_layouts();
  answer(state, batch, outcome);
  if (!outcome) report_active(state);
  if (batch == 1 && state.last_batch == 1) {
    GtkWindowContentReady(state.window_id);
    warm_up_renderer(state);
  }
}

UiState* state_for(int window, std::uint64_t generation, std::string_view label) {
  if (auto* existing = ravu_linux_native_ui_state(window, generation)) {
    return static_cast<UiState*>(existing);
  }
  GtkWindow* gtk_window = nullptr;
  AdwToolbarView* view = nullptr;
  AdwHeaderBar* bar = nullptr;
  const char* host = nullptr;
  if (!ravu_linux_native_ui_host(window, generation, &gtk_window, &view, &bar, &host)) {
    return nullptr;
  }
  auto made = std::make_unique<UiState>(window, generation, std::string(label),
                                        host == nullptr ? "" : host, gtk_window, view, bar);
  auto* state = made.get();
  std::unique_ptr<NativeUiState> stored = std::move(made);
  if (!ravu_linux_native_ui_set_state(window, generation, stored)) return nullptr;
  if (ravu_window_hides_on_close(window)) kinds::enable_hide_on_minimize(*state);
  style::ensure_css(*state);
  return state;
}

void apply_batch(int window, std::string_view text) {
  auto parsed = read_batch(text);
  if (!parsed || !parsed->is_object()) return;
  // The row operations take their rows out of the parse instead of copying them; the rows of
  // inserts are still their text, which a list reads only for the rows it shows.
  auto& envelope = parsed->get_object();
  auto label = get_string(envelope, "window");
  auto generation = as_whole(member(envelope, "generation"));
  auto batch = as_whole(member(envelope, "batch"));
  if (!label || !generation || !batch) return;
  auto* state = state_for(window, *generation, *label);
  if (state == nullptr) return;
  Outcome outcome;
  auto* ops = envelope.if_contains("ops");
  if (*batch != state->last_batch + 1) {
    outcome = "batch is out of order";
  } else {
    state->last_batch = *batch;
    if (*label != state->label || ops == nullptr || !ops->is_array()) {
      outcome = "invalid batch envelope";
    } else {
      outcome = apply_ops(*state, ops->get_array(), *batch);
    }
  }
  after_batch(*state, *batch, outcome);
  if (auto answered = as_whole(member(envelope, "answered"))) {
    // The focus that the answer asked for comes with a later batch: the keys wait for it.
    if (get_bool(envelope, "focus-coming", false)) focus_deferred(*state);
    auto to = get_string(envelope, "keys-to");
    keys_answered(*state, *answered, to ? std::optional<std::string>(*to) : std::nullopt);
  }
}

}  // namespace

Outcome apply_ops(UiState& state, json::Array& ops, std::uint64_t batch) {
  for (std::size_t at = 0; at < ops.size();) {
    const auto* op = ops[at].if_object();
    auto name = op == nullptr ? std::nullopt : get_string(*op, "op");
    if (!name) return "operation has no name";
    Outcome outcome;
    if (is_row_op(*name)) {
      outcome = apply_rows(state, ops, at);
    } else {
      ++at;
      if (*name == "design") {
        outcome = apply_design(state, batch, *op);
      } else if (*name == "create") {
        outcome = apply_create(state, *op);
      } else if (*name == "set") {
        outcome = apply_set(state, *op);
      } else if (*name == "focus") {
        outcome = apply_focus(state, *op);
      } else if (*name == "insert-text") {
        outcome = apply_insert_text(state, *op);
      } else if (*name == "scroll-to-end" || *name == "scroll-into-view") {
        outcome = apply_scroll(state, *op, *name == "scroll-to-end");
      } else {
        outcome = "unknown operation";
      }
    }
    if (outcome) return outcome;
  }
  return std::nullopt;
}

UiState::UiState(int window_id, std::uint64_t generation, std::string label, std::string host,
                 GtkWindow* window, AdwToolbarView* content_view, AdwHeaderBar* header_bar)
    : window_id(window_id),
      generation(generation),
      label(std::move(label)),
      host(std::move(host)),
      window(window),
      content_view(content_view),
      header_bar(header_bar) {
  window_signals.push_back(
      gtk::Connection::connect(window, "notify::focus-widget", [this](GtkWindow*, GParamSpec*) {
        focus_changed(*this);
        focus_moved(*this);
        take_passed_keys(*this);
      }));
  window_signals.push_back(
      gtk::Connection::connect(window, "notify::is-active", [this](GtkWindow*, GParamSpec*) {
        report_active(*this);
        became_active(*this);
        lift_over_children(*this);
      }));
  watch_gestures(*this);
  keep_pointer_target(*this);
  install_key_hold(*this);
  registry.add(this);
}

UiState::~UiState() {
  registry.remove(this);
  remove_key_hold(*this);
  stop_pointer_target(*this);
  focus_report.cancel();
  window_signals.clear();
  first_frame.cancel();
  warm_up.cancel();
  presented_dialog = nullptr;
  dialog_queue.clear();
  root.reset();
  for (auto* controller :
       {GTK_EVENT_CONTROLLER(bubble_shortcuts.get()), GTK_EVENT_CONTROLLER(capture_shortcuts.get()),
        capture_keys.get(), bubble_keys.get(), gestures.get()}) {
    if (controller != nullptr && gtk_event_controller_get_widget(controller) != nullptr) {
      gtk_widget_remove_controller(gtk_event_controller_get_widget(controller), controller);
    }
  }
  if (registry.count == 0) style::release_css();
}

void UiState::sync_bars() { kinds::sync_bars(*this); }

bool UiState::keys_on_their_way() const { return nodes::keys_on_their_way(*this); }

void UiState::hand_keys_on() { nodes::hand_keys_on(*this); }

std::span<UiState* const> ui_states() { return registry.all(); }

void restyle(std::span<const std::shared_ptr<Node>> list) {
  ++restyle_count;
  for (const auto& node : list) {
    refresh(*node);
    restyle(node->children);
    std::vector<std::shared_ptr<Node>> instances;
    for (auto* instance : instances_of(*node)) instances.push_back(instance->shared_from_this());
    if (!instances.empty()) restyle(instances);
  }
}

void restyle_all() {
  for (auto* state : registry.all()) {
    if (state->root) restyle(std::span(&state->root, 1));
  }
}

std::uint32_t restyles() { return restyle_count; }

}  // namespace ravu::native::nodes

void GtkNativeUIApply(int window, const char* batch) {
  if (batch == nullptr) return;
  const std::string_view text(batch);
  ravu::gtk::guarded("native UI batch", [&] { ravu::native::nodes::apply_batch(window, text); });
  // A large batch (a long list's rows) leaves its parse and the runtime's diff free in the heap:
  // tens of megabytes that the allocator would otherwise keep from the system. They go back once
  // the frame that shows the batch is drawn.
  static bool trim_pending = false;
  if (text.size() < ravu::native::nodes::kLargeBatch || std::exchange(trim_pending, true)) return;
  g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer) {
        trim_pending = false;
        malloc_trim(0);
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
}

void GtkNativeUISyncBars(ravu::native::NativeUiState* state) {
  if (state != nullptr) state->sync_bars();
}
