/*
 * Turns what happens on GTK widgets into JSON events for the host callback, and carries out
 * requests to press a control. Widget handlers hold an `EventRecord`, which links weakly to a
 * node; `emit` reads the node's current row keys and `emit_event` writes the text. Focus reports
 * end in `send_focus`, which compares them with the last one kept in `UiState` and drops repeats.
 * A GtkBox subclass carries accessible ids, the Tab order and a press action. Requested button
 * presses answer through a shared `Reply`, normally after the signal and a painted frame.
 */
#include "ravu/native/linux/nodes/events.hpp"

#include <cmath>
#include <format>
#include <limits>
#include <utility>

#include "ravu/native/linux/bridge/callbacks.hpp"
#include "ravu/native/linux/bridge/json_escape.hpp"
#include "ravu/native/linux/gtk/animation.hpp"
#include "ravu/native/linux/gtk/compat.hpp"
#include "ravu/native/linux/gtk/owned.hpp"
#include "ravu/native/linux/gtk/widget_type.hpp"
#include "ravu/native/linux/kinds/zoom.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/tree.hpp"

namespace ravu::native::nodes {
namespace {

// Keys of the widget data that `set_focus_first` writes and `accessible_box_focus` reads back: the
// widget that Tab enters first, and the one that follows it.
constexpr const char* kFocusFirst = "ravu-focus-first";
constexpr const char* kFocusFirstThen = "ravu-focus-first-then";
constexpr const char* kGoneText = "the act's control went away before it responded";

bool keys_equal(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  return a == b;
}

// Closes the nearest enclosing context popover. The walk ends at the first one it meets, mounted
// or not, so a popover further out stays open.
void close_context_popover(Node& node) {
  for (auto* at = node.parent; at != nullptr; at = at->parent) {
    if (at->kind_name != "context-popover") continue;
    if (at->mounted && at->inner && GTK_IS_POPOVER(at->inner.get())) {
      gtk_popover_popdown(GTK_POPOVER(at->inner.get()));
    }
    return;
  }
}

// A row or column that takes the keyboard: a pressed one, or one marked "focusable".
bool pressed_control(const Node& node) {
  return (node.kind_name == "row" || node.kind_name == "column") &&
         (emits(node, "press") || get_bool(node.props, "focusable", false));
}

// The deepest focusable node whose widget holds the focus, children and instances first. A
// pressed row or column counts as a control of its own, as the runtime's focus walk has it, also
// in the rows of a repeat; inside a list's row the list stands for it.
Node* focused_below(Node& node, GtkWidget* focus, bool in_rows = false) {
  // The children are searched before the node's own `mounted` check, so a node that is not mounted
  // can still pass on a match from below.
  for (auto& child : node.children) {
    if (auto* found = focused_below(*child, focus, in_rows)) return found;
  }
  // `in_rows` stays set for everything further down once a node of a focusable kind, such as a
  // list, has turned it on. A pressable row in there is then no match and the search comes back up
  // to the list, while a control of a focusable kind inside the row is still found first.
  for (auto* instance : instances_of(node)) {
    if (auto* found = focused_below(*instance, focus, in_rows || node.kind->focusable())) {
      return found;
    }
  }
  if (!node.mounted) return nullptr;
  if (node.kind->focusable() && node.inner && contains_focus(node.inner.get(), focus)) {
    return &node;
  }
  if (!in_rows && pressed_control(node) && contains_focus(node.outer.get(), focus)) return &node;
  return nullptr;
}

// None when the window has no focus widget or no tree. The node last reported is tried before the
// walk from the root: while the focus stays inside its `inner` widget, the answer is found without
// searching the whole tree.
Node* focused_node(UiState& state) {
  auto* focus = gtk_root_get_focus(GTK_ROOT(state.window));
  if (focus == nullptr || !state.root) return nullptr;
  if (state.last_focus_node != 0) {
    std::optional<std::string_view> key;
    if (state.last_focus_key) key = *state.last_focus_key;
    if (auto* last = find_live_node(state, state.last_focus_node, key)) {
      // The focus inside a search field may belong to one of its child nodes, so these are asked
      // before the field answers for itself.
      if (last->kind_name == "search-field") {
        for (auto& child : last->children) {
          if (auto* inside = focused_below(*child, focus)) return inside;
        }
      }
      if (last->inner && contains_focus(last->inner.get(), focus)) return last;
    }
  }
  return focused_below(*state.root, focus);
}

// Whether a focus that changes now is moved by the person's key or press rather than asked for.
bool person_moving(const UiState& state) { return state.person_input && !state.placing_focus; }

// A move the person made carries the count of such moves with it, so that the runtime knows it
// before any event of a later key.
void send_focus(UiState& state, std::uint32_t id, const std::optional<std::string>& key,
                bool person = false) {
  // A repeat of the last report sends nothing and leaves the count of the person's moves alone.
  // The count therefore steps only together with an event: from 4, the person's next real move is
  // sent with the value 5.
  if (id == state.last_focus_node && keys_equal(key, state.last_focus_key)) return;
  state.last_focus_node = id;
  state.last_focus_key = key;
  std::optional<std::string_view> key_view;
  if (key) key_view = *key;
  std::string moves;
  if (person) moves = std::format("{}", ++state.person_focus_moves);
  emit_event({.window_id = state.window_id,
              .label = state.label,
              .generation = state.generation,
              .node_id = id,
              .key = key_view,
              .event = "focused",
              .value = person ? std::optional<std::string_view>(moves) : std::nullopt});
}

void report_focused(UiState& state, bool person = false) {
  auto* node = focused_node(state);
  if (node == nullptr) {
    // Node id 0 without a key is how an empty focus is reported.
    send_focus(state, 0, std::nullopt, person);
  } else {
    send_focus(state, node->id, node->row_key, person);
  }
}

// The accessible box: a box with an accessible id whose Tab handling can send focus into a chosen
// widget first.
struct AccessibleBox {};

// GtkBox's own focus handler, saved when the subclass is initialised so that the override can hand
// over to it.
gboolean (*plain_focus)(GtkWidget*, GtkDirectionType) = nullptr;

gboolean box_focus(GtkWidget* box, GtkDirectionType direction) {
  return focus_box(box, direction, plain_focus);
}

// With `first` set, Tab from outside enters `first`, passes the stops inside it, then goes to
// `then` or on in the box's own order. The detour holds for the two Tab directions and for a
// `first` nested deeper than a direct child; arrow keys, a direct child and a `first` that is no
// longer inside the box take the normal order.
gboolean accessible_box_focus(GtkWidget* box, GtkDirectionType direction) {
  auto* first = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(box), kFocusFirst));
  bool tab = direction == GTK_DIR_TAB_FORWARD || direction == GTK_DIR_TAB_BACKWARD;
  if (first == nullptr || gtk_widget_get_parent(first) == box ||
      !gtk_widget_is_ancestor(first, box) || !tab) {
    return box_focus(box, direction);
  }
  bool forward = direction == GTK_DIR_TAB_FORWARD;
  auto* root = gtk_widget_get_root(box);
  auto* focus = root == nullptr ? nullptr : gtk_root_get_focus(root);
  if (focus == nullptr) {
    if (forward && gtk_widget_child_focus(first, direction)) return true;
    return box_focus(box, direction);
  }
  if (contains_focus(box, focus)) {
    bool in_first = contains_focus(first, focus);
    if (forward) {
      if (!in_first) return box_focus(box, direction);
      if (gtk_widget_child_focus(first, direction)) return true;
      if (auto* then = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(box), kFocusFirstThen))) {
        return gtk_widget_grab_focus(then);
      }
      // Nothing named to follow: the box's own order after `first`, and round from the box's
      // start when `first` is its last stop, so that Tab reaches everything in it.
      if (box_focus(box, direction)) return true;
      // Clearing the window's focus makes the box search from its start instead of from the
      // focused child. If that finds nothing either, the focus is put back where it was, and false
      // tells GTK that the box has no further stop, so that Tab can leave it.
      gtk_root_set_focus(root, nullptr);
      if (box_focus(box, direction)) return true;
      gtk_widget_grab_focus(focus);
      return false;
    }
    // Back from the first goes to the stop before it in the box's own order.
    if (in_first) return gtk_widget_child_focus(first, direction) || box_focus(box, direction);
    // Going back from elsewhere in the box, `first` is tried once the box's own order has no stop
    // left, so Shift+Tab still reaches it before leaving the box.
    return box_focus(box, direction) || gtk_widget_child_focus(first, direction);
  }
  if (forward) return gtk_widget_child_focus(first, direction) || box_focus(box, direction);
  return box_focus(box, direction);
}

constexpr const char* kPressRecord = "ravu-press-record";
constexpr const char* kPressAction = "box.press";

// A pressable box's press, as its click and keys send it, for a screen reader to do; the action is
// enabled, and so listed on the accessibility bus, only on a box that holds a press.
void press_action(GtkWidget* box, const char*, GVariant*) {
  // `hold_press` stores the record. The widget can outlive its node, and the node can be disabled;
  // in both cases no press is sent.
  const auto* record =
      static_cast<const EventRecord*>(g_object_get_data(G_OBJECT(box), kPressRecord));
  if (record == nullptr) return;
  if (auto node = record->node.lock(); node && node->enabled) emit(*record, "press");
}

void accessible_box_class_init(GtkWidgetClass* widget_class) {
  // GObject initialises a parent class before its subclass, so the class of GtkBox is there to be
  // peeked at.
  plain_focus = GTK_WIDGET_CLASS(g_type_class_peek(GTK_TYPE_BOX))->focus;
  widget_class->focus = accessible_box_focus;
  gtk_widget_class_install_action(widget_class, kPressAction, nullptr, press_action);
}

GType accessible_box_type() {
  return gtk::widget_type<AccessibleBox>("RavuAccessibleBox", GTK_TYPE_BOX,
                                         &accessible_box_class_init);
}

// One act's answer, given once: after the awaited signal and a painted frame, or as a failure
// when the control goes first. Each GLib closure that waits for it holds a share; the last share
// to go answers when nothing has yet.
struct Reply {
  std::function<void(bool, std::string)> answer;
  // Weak, so that a waiting reply does not keep the control alive.
  gtk::WeakRef<GtkWidget> target;
  gpointer source = nullptr;  // The widget or frame clock with the pending handler.
  // Zero means that no handler is connected. The id is swapped for zero before it is disconnected,
  // so it is not used twice.
  gulong handler = 0;
  bool signalled = false;
  bool replied = false;

  void give(bool success, std::string text) {
    // The first answer wins. The flag is set before `answer` runs, so a second call made from
    // inside the callback does nothing.
    if (std::exchange(replied, true)) return;
    if (answer) answer(success, std::move(text));
  }
  void disconnect() {
    if (handler != 0 && source != nullptr) {
      g_signal_handler_disconnect(source, std::exchange(handler, 0));
    }
  }
  // Runs when the last share goes, for example when GTK destroys the widget together with its
  // closures. If the signal had come and no frame followed, the act did take place and is a
  // success, as with a button that closes its own window; without the signal it is a failure with
  // `kGoneText`.
  ~Reply() {
    if (replied) return;
    if (signalled) {
      give(true, "null");
    } else {
      give(false, kGoneText);
    }
  }
};
using ReplyShare = std::shared_ptr<Reply>;

void after_paint(GdkFrameClock*, gpointer data);

// Overwrites the reply's source and handler with those of the clock, so a caller with an earlier
// handler must set that aside first and disconnect it itself. Requesting the phase makes the clock
// run a frame even when nothing needs drawing; otherwise the answer could wait until something
// else changes.
void wait_for_paint(const ReplyShare& reply, GdkFrameClock* clock) {
  reply->source = clock;
  reply->handler = g_signal_connect_data(clock, "after-paint", G_CALLBACK(after_paint),
                                         gtk::Boxed<ReplyShare>::make(reply),
                                         &gtk::Boxed<ReplyShare>::destroy_closure, G_CONNECT_AFTER);
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
}

void after_paint(GdkFrameClock*, gpointer data) {
  gtk::guarded("act reply", [&] {
    // A share of its own keeps the reply alive while `disconnect` removes the closure that owns
    // `data`.
    auto reply = *static_cast<ReplyShare*>(data);
    reply->give(true, "null");
    reply->disconnect();
  });
}

void after_signal(gpointer, gpointer data);

// A property notification carries its parameter specification before the reply.
void after_notify(gpointer object, GParamSpec*, gpointer data) { after_signal(object, data); }

void after_signal(gpointer, gpointer data) {
  gtk::guarded("act reply", [&] {
    auto reply = *static_cast<ReplyShare*>(data);
    reply->signalled = true;
    // `wait_for_paint` writes the clock into the same two fields, so the signal's source and id
    // are set aside here and disconnected at the end. A control that no longer has a frame clock
    // has no paint to wait for and is answered at once.
    auto old_source = reply->source;
    auto old_handler = std::exchange(reply->handler, 0);
    auto target = reply->target.lock();
    auto* clock = target ? gtk_widget_get_frame_clock(target.get()) : nullptr;
    if (clock != nullptr) {
      wait_for_paint(reply, clock);
    } else {
      reply->give(true, "null");
    }
    g_signal_handler_disconnect(old_source, old_handler);
  });
}

// Draws a 16 by 16 scene off screen with the window's own renderer, so that what the renderer
// prepares on first use of textures, clips, shadows, gradients, strokes and text is ready before
// the window needs it. Does nothing for a window that is not realized. Each push and save on the
// snapshot needs its pop or restore before the snapshot becomes a node.
void render_warm_up(GtkWindow* window) {
  auto* native = GTK_NATIVE(window);
  auto* renderer = gtk_native_get_renderer(native);
  if (renderer == nullptr || !gtk_widget_get_realized(GTK_WIDGET(window))) return;
  GdkRGBA half{1, 1, 1, 0.5};
  // 4 by 4 pixels of 4 bytes each make 64 bytes, with rows 16 bytes apart. The GBytes takes over
  // the block and frees it.
  auto pixels = gtk::Bytes(g_bytes_new_take(g_malloc0(16 * 4), 16 * 4));
  auto texture = gtk::Ref<GdkTexture>::adopt(
      gdk_memory_texture_new(4, 4, GDK_MEMORY_R8G8B8A8, pixels.get(), 16));
  auto* snapshot = gtk_snapshot_new();
  graphene_rect_t all = GRAPHENE_RECT_INIT(0, 0, 16, 16);
  gtk_snapshot_append_color(snapshot, &half, &all);
  gtk_snapshot_save(snapshot);
  graphene_point_t shift = GRAPHENE_POINT_INIT(1, 2);
  gtk_snapshot_translate(snapshot, &shift);
  gtk_snapshot_scale(snapshot, 1.5, 1.5);
  gtk_snapshot_push_opacity(snapshot, 0.5);
  graphene_rect_t clip = GRAPHENE_RECT_INIT(1, 1, 6, 6);
  gtk_snapshot_push_clip(snapshot, &clip);
  graphene_rect_t small = GRAPHENE_RECT_INIT(0, 0, 8, 8);
  gtk_snapshot_append_texture(snapshot, texture.get(), &small);
  gtk_snapshot_pop(snapshot);
  gtk_snapshot_pop(snapshot);
  gtk_snapshot_restore(snapshot);
  gtk_snapshot_push_opacity(snapshot, 0.5);
  graphene_rect_t quarter = GRAPHENE_RECT_INIT(0, 0, 4, 4);
  gtk_snapshot_append_texture(snapshot, texture.get(), &quarter);
  gtk_snapshot_pop(snapshot);
  GskRoundedRect rounded;
  graphene_rect_t box = GRAPHENE_RECT_INIT(4, 4, 8, 8);
  gsk_rounded_rect_init_from_rect(&rounded, &box, 4);
  gtk_snapshot_append_outset_shadow(snapshot, &rounded, &half, 0, 2, 0, 6);
  gtk_snapshot_push_rounded_clip(snapshot, &rounded);
  GskColorStop stops[2] = {{0, half}, {1, half}};
  graphene_point_t centre = GRAPHENE_POINT_INIT(8, 8);
  gtk_snapshot_append_conic_gradient(snapshot, &all, &centre, 90, stops, 2);
  gtk_snapshot_pop(snapshot);
  graphene_point_t top = GRAPHENE_POINT_INIT(0, 0), bottom = GRAPHENE_POINT_INIT(0, 16);
  gtk_snapshot_append_linear_gradient(snapshot, &all, &top, &bottom, stops, 2);
  auto* circle = gsk_path_builder_new();
  gsk_path_builder_add_circle(circle, &centre, 6);
  auto* path = gsk_path_builder_free_to_path(circle);
  auto* stroke = gsk_stroke_new(2);
  gtk_snapshot_append_stroke(snapshot, path, stroke, &half);
  gsk_stroke_free(stroke);
  gsk_path_unref(path);
  GskRoundedRect text_clip;
  graphene_rect_t text_box = GRAPHENE_RECT_INIT(0, 0, 16, 8);
  gsk_rounded_rect_init_from_rect(&text_clip, &text_box, 4);
  gtk_snapshot_push_rounded_clip(snapshot, &text_clip);
  auto layout =
      gtk::Ref<PangoLayout>::adopt(gtk_widget_create_pango_layout(GTK_WIDGET(window), "Ag"));
  gtk_snapshot_append_layout(snapshot, layout.get(), &half);
  gtk_snapshot_pop(snapshot);
  // This call uses up the snapshot and hands over a reference to the node, released below after
  // rendering. It gives null for an empty scene.
  auto* scene = gtk_snapshot_free_to_node(snapshot);
  if (scene == nullptr) return;
  auto rendered = gtk::Ref<GdkTexture>::adopt(gsk_renderer_render_texture(renderer, scene, &all));
  gsk_render_node_unref(scene);
  // Page transitions draw it once through their own paths, so that the first one runs warm.
  if (rendered) kinds::zoom_warm(GTK_WIDGET(window), rendered.get());
}

}  // namespace

// Finds where the label's text really leaves ink: the text is drawn at the surface's scale into a
// texture, the pixels that are not fully transparent are bounded, and the bounds are divided by
// the scale to give label coordinates. None without a renderer, a surface or a size, or when
// nothing is inked. Ink outside the label's own width and height is not counted, as the viewport
// ends there.
std::optional<graphene_rect_t> label_ink(GtkLabel* label) {
  auto* widget = GTK_WIDGET(label);
  auto* native = gtk_widget_get_native(widget);
  auto* renderer = native == nullptr ? nullptr : gtk_native_get_renderer(native);
  auto* surface = native == nullptr ? nullptr : gtk_native_get_surface(native);
  int width = gtk_widget_get_width(widget), height = gtk_widget_get_height(widget);
  if (renderer == nullptr || surface == nullptr || width <= 0 || height <= 0) return std::nullopt;
  double scale = gdk_surface_get_scale(surface);
  int x = 0, y = 0;
  gtk_label_get_layout_offsets(label, &x, &y);
  auto* snapshot = gtk_snapshot_new();
  gtk_snapshot_scale(snapshot, static_cast<float>(scale), static_cast<float>(scale));
  graphene_point_t offset = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
  gtk_snapshot_translate(snapshot, &offset);
  GdkRGBA black{0, 0, 0, 1};
  gtk_snapshot_append_layout(snapshot, gtk_label_get_layout(label), &black);
  auto* scene = gtk_snapshot_free_to_node(snapshot);
  if (scene == nullptr) return std::nullopt;
  // Rounded up so that a fractional scale does not cut off the last pixel: a width of 101 at scale
  // 1.5 is 151.5, which gives 152 columns.
  int columns = static_cast<int>(std::ceil(width * scale));
  int rows = static_cast<int>(std::ceil(height * scale));
  graphene_rect_t viewport =
      GRAPHENE_RECT_INIT(0, 0, static_cast<float>(columns), static_cast<float>(rows));
  auto texture =
      gtk::Ref<GdkTexture>::adopt(gsk_renderer_render_texture(renderer, scene, &viewport));
  gsk_render_node_unref(scene);
  if (!texture) return std::nullopt;
  auto* downloader = gdk_texture_downloader_new(texture.get());
  // Asking for this format puts alpha in the fourth byte of each pixel, whatever format the
  // texture has. Rows lie `stride` bytes apart, which may be more than four times the width.
  gdk_texture_downloader_set_format(downloader, GDK_MEMORY_R8G8B8A8);
  gsize stride = 0;
  auto bytes = gtk::Bytes(gdk_texture_downloader_download_bytes(downloader, &stride));
  gdk_texture_downloader_free(downloader);
  const auto* pixels = static_cast<const guint8*>(g_bytes_get_data(bytes.get(), nullptr));
  int texture_width = gdk_texture_get_width(texture.get());
  int texture_height = gdk_texture_get_height(texture.get());
  // The bounds start inside out, so the first inked pixel replaces all four, and a `right` still
  // at -1 means that there was none.
  int left = texture_width, top = texture_height, right = -1, bottom = -1;
  for (int row = 0; row < texture_height; ++row) {
    for (int column = 0; column < texture_width; ++column) {
      if (pixels[row * stride + column * 4 + 3] == 0) continue;
      left = std::min(left, column);
      right = std::max(right, column);
      top = std::min(top, row);
      bottom = std::max(bottom, row);
    }
  }
  if (right < 0) return std::nullopt;
  // `right` and `bottom` are the last inked pixels themselves, hence the added 1: at scale 2, a
  // left of 3 and a right of 12 give x 1.5 and width (12 - 3 + 1) / 2 = 5.
  return GRAPHENE_RECT_INIT(static_cast<float>(left / scale), static_cast<float>(top / scale),
                            static_cast<float>((right - left + 1) / scale),
                            static_cast<float>((bottom - top + 1) / scale));
}

void warm_up_renderer(UiState& state) {
  // The drawing is put off from the tick to an idle so that it does not hold up that frame. In
  // GLib a larger number means a later turn, so 300 comes after ordinary idles at 200.
  state.first_frame = gtk::Tick::add(GTK_WIDGET(state.window), [&state](GdkFrameClock*) {
    // Weakly: the state that owns the idle goes only when the window is disposed.
    state.warm_up = gtk::Source::idle(300, [window = gtk::WeakRef<GtkWindow>(state.window)] {
      if (auto alive = window.lock()) render_warm_up(alive.get());
    });
    return false;
  });
}

// The node is linked weakly, so a record stored on a widget does not keep its node alive; users
// lock it first. `weak_from_this` gives a working link only for a node that a shared pointer
// already owns.
EventRecord EventRecord::of(Node& node, std::optional<std::string> detail) {
  return {.window_id = node.window->window_id,
          .generation = node.window->generation,
          .label = node.window->label,
          .node_id = node.id,
          .detail = std::move(detail),
          .node = node.weak_from_this()};
}

// With a list inside row "a" of a repeat, a node in the list's row "b" gets key "a" and item "b".
// When the owner is not itself in a row, the result is key "b" alone, and a node outside any row
// gets neither.
RowKeys event_keys(const Node& node) {
  if (!node.row_key) return {};
  const auto* owner = node.instance_owner;
  if (owner != nullptr && owner->row_key &&
      (owner->kind_name == "list" || owner->kind_name == "repeat")) {
    return {.key = owner->row_key, .item = node.row_key};
  }
  return {.key = node.row_key, .item = std::nullopt};
}

// Members that are not set are left out: a press on node 7 of window "main" in generation 2 gives
// {"window":"main","generation":2,"node":7,"event":"press"}. `value` is copied in as it stands, so
// it must already be JSON, with text quoted as `emit_echo` does. `event` is not escaped, so a name
// must not contain characters that need it.
void emit_event(const EventText& text) {
  std::string out = std::format(R"({{"window":{},"generation":{},"node":{})",
                                quoted_json(text.label), text.generation, text.node_id);
  if (text.key) out += std::format(R"(,"key":{})", quoted_json(*text.key));
  if (text.item) out += std::format(R"(,"item":{})", quoted_json(*text.item));
  out += std::format(R"(,"event":"{}")", text.event);
  if (text.value) out += std::format(R"(,"value":{})", *text.value);
  if (text.sequence) out += std::format(R"(,"seq":{})", *text.sequence);
  if (text.hold) out += std::format(R"(,"hold":{})", *text.hold);
  if (text.time) out += std::format(R"(,"time":{})", *text.time);
  out += '}';
  ravu_on_native_ui_event(text.window_id, out.c_str());
}

void emit(const EventRecord& record, std::string_view event, std::optional<std::string_view> value,
          std::optional<std::uint64_t> sequence, std::optional<std::uint64_t> hold,
          std::optional<std::uint32_t> time) {
  // The lock holds the node through the host callback and the popover walk after it. The row keys
  // come from the node now, not from the time the record was made, so the event names the row that
  // the node currently has.
  auto node = record.node.lock();
  if (!node) return;
  auto keys = event_keys(*node);
  std::optional<std::string_view> key, item;
  if (keys.key) key = *keys.key;
  if (keys.item) item = *keys.item;
  emit_event({.window_id = record.window_id,
              .label = record.label,
              .generation = record.generation,
              .node_id = record.node_id,
              .key = key,
              .item = item,
              .event = event,
              .value = value,
              .sequence = sequence,
              .hold = hold,
              .time = time});
  if (event == "press" || event == "pick") close_context_popover(*node);
}

// Reports a change made at the widget and first stores it in the node's props, so that these agree
// with what the control shows. The sequence steps before sending: from 4, the event carries 5.
// Nothing is sent for a kind without an echo prop, nor when the value is asked for and is not a
// bool, number or string.
void emit_echo(const EventRecord& record, std::string_view event, const json::Value& value,
               bool include_value, std::optional<std::uint64_t> hold) {
  auto node = record.node.lock();
  if (!node) return;
  node->echo_sequence += 1;
  auto prop = node->kind->echo_prop();
  if (prop.empty()) return;
  set_prop(node->props, prop, value);
  std::optional<std::string> text;
  if (include_value) {
    if (value.is_bool()) {
      text = value.get_bool() ? "true" : "false";
    } else if (auto number = number_of(value)) {
      text = number_text(*number);
    } else if (value.is_string()) {
      text = quoted_json(value.get_string());
    } else {
      return;
    }
  }
  std::optional<std::string_view> shown;
  if (text) shown = *text;
  emit(record, event, shown, node->echo_sequence, hold);
}

void emit_window_event(UiState& state, std::string_view event,
                       std::optional<std::string_view> value) {
  emit_event({.window_id = state.window_id,
              .label = state.label,
              .generation = state.generation,
              .node_id = 0,
              .event = event,
              .value = value});
}

// GDK uses its current-time constant, zero, for an event without a time; that becomes none, so no
// "time" member is written.
std::optional<std::uint32_t> key_time(GtkEventController* controller) {
  const auto time = gtk_event_controller_get_current_event_time(controller);
  return time == GDK_CURRENT_TIME ? std::nullopt : std::optional<std::uint32_t>(time);
}

// `events` that is not an array counts as no events, and entries that are not strings are passed
// over.
bool emits(const Node& node, std::string_view event) {
  const auto* events = node.events.if_array();
  if (events == nullptr) return false;
  return std::ranges::any_of(*events, [&](const json::Value& name) {
    return name.is_string() && name.get_string() == event;
  });
}

void report_focus(Node& node) {
  auto& state = *node.window;
  // This report takes the place of one still waiting in the idle.
  state.focus_report.cancel();
  // A node of a kind that holds no focus of its own is reported as whatever the window's walk
  // finds holding the focus: a pressable row or column outside list rows is reported as itself,
  // one inside a list row as the list, and anything else as the focusable node around it, or none.
  const bool person = person_moving(state);
  if (!node.kind->focusable()) {
    report_focused(state, person);
    return;
  }
  send_focus(state, node.id, node.row_key, person);
}

void focus_changed(UiState& state) {
  // A key or a press that moves the focus is told of at once, before the events of the keys
  // that follow it.
  if (person_moving(state)) {
    state.focus_report.cancel();
    report_focused(state, true);
    return;
  }
  if (state.focus_report.active()) return;
  // Changes made by code are gathered: while one idle waits, later changes add nothing, and when
  // it runs it reads the focus as it is then. A focus that goes from one control to none and on to
  // another before the idle runs is reported once, as the last.
  state.focus_report = gtk::Source::idle(G_PRIORITY_DEFAULT, [&state] { report_focused(state); });
}

void report_focus_again(UiState& state) {
  state.focus_report.cancel();
  state.last_focus_node = std::numeric_limits<std::uint32_t>::max();
  state.last_focus_key.reset();
  report_focused(state);
}

bool contains_focus(GtkWidget* widget, GtkWidget* focus) {
  return widget != nullptr && focus != nullptr &&
         (widget == focus || gtk_widget_is_ancestor(focus, widget));
}

// Builds ids that stay unique across rows. In a list with id "files", row "a/b" itself is
// "files/a%2Fb" and a node in it with id "name" is "files/a%2Fb/name"; a node inside the row
// without an id gets none. The owner's id is built the same way, so nested lists add their own row
// to the path, and an owner without one is written as "list".
std::optional<std::string> accessible_id(const Node& node) {
  if (!node.row_key) return node.static_id;
  std::string owner = "list";
  if (node.instance_owner != nullptr) {
    if (auto id = accessible_id(*node.instance_owner)) owner = *id;
  }
  auto key = escaped_key(*node.row_key);
  if (node.static_id) return std::format("{}/{}/{}", owner, key, *node.static_id);
  if (node.parent == nullptr) return std::format("{}/{}", owner, key);
  return std::nullopt;
}

// Keeps a slash in a key from reading as a path separator. The percent sign is escaped too, so
// different keys stay different: "a/b" becomes "a%2Fb", and "a%2Fb" becomes "a%252Fb".
std::string escaped_key(std::string_view key) {
  std::string out;
  out.reserve(key.size());
  for (char c : key) {
    if (c == '%') {
      out += "%25";
    } else if (c == '/') {
      out += "%2F";
    } else {
      out += c;
    }
  }
  return out;
}

// The role is given at construction because GTK does not let it change later; a node that gains or
// loses its press needs a new box to get another role.
GtkWidget* accessible_box_new(const Node& node, GtkOrientation orientation, int spacing) {
  bool row_or_column = node.kind_name == "row" || node.kind_name == "column";
  bool button = row_or_column && emits(node, "press");
  // A box that only holds the keyboard is a named group; a pressable row whose arrows choose
  // among its siblings is one choice of a radio group.
  auto role = !button && row_or_column && get_bool(node.props, "focusable", false)
                  ? GTK_ACCESSIBLE_ROLE_GROUP
              : !button                                      ? GTK_ACCESSIBLE_ROLE_GENERIC
              : get_string(node.props, "arrows") == "choose" ? GTK_ACCESSIBLE_ROLE_RADIO
                                                             : GTK_ACCESSIBLE_ROLE_BUTTON;
  auto* box = GTK_WIDGET(g_object_new(accessible_box_type(), "orientation", orientation, "spacing",
                                      spacing, "accessible-role", role, nullptr));
  // The action belongs to the class and starts enabled on each box, so it is turned off here until
  // `hold_press` gives the box something to send.
  gtk_widget_action_set_enabled(box, kPressAction, false);
  set_box_id(box, accessible_id(node));
  return box;
}

GtkWidget* scroller_new() {
  return GTK_WIDGET(g_object_new(GTK_TYPE_SCROLLED_WINDOW, "accessible-role",
                                 GTK_ACCESSIBLE_ROLE_GROUP, nullptr));
}

// The caller must place the returned widget, not `control`, since the control may now sit inside a
// box.
GtkWidget* wrap_control(const Node& node, GtkWidget* control) {
  if (!accessible_id(node)) return control;
  auto* box = accessible_box_new(node, GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_append(GTK_BOX(box), control);
  return box;
}

// The box owns a copy of the record and deletes it when another replaces it or the box goes. Other
// widgets are left alone, as they lack the action.
void hold_press(GtkWidget* widget, const EventRecord& record) {
  if (!is_accessible_box(widget)) return;
  g_object_set_data_full(G_OBJECT(widget), kPressRecord, new EventRecord(record),
                         [](gpointer held) { delete static_cast<EventRecord*>(held); });
  gtk_widget_action_set_enabled(widget, kPressAction, true);
}

bool is_accessible_box(GtkWidget* widget) {
  return widget != nullptr && G_TYPE_CHECK_INSTANCE_TYPE(widget, accessible_box_type());
}

void set_box_id(GtkWidget* box, std::optional<std::string_view> id) {
  if (id) {
    gtk::set_accessible_id(box, *id);
  } else {
    g_object_set_data(G_OBJECT(box), "ravu-accessible-id", nullptr);
  }
}

// Makes a focusable box a Tab stop of its own around its children. Tab from outside lands on the
// box, and the next Tab goes inside; Shift+Tab from the first child lands on the box, and the next
// one returns false and leaves. A box that is not focusable or has no children is left to `inner`.
gboolean focus_box(GtkWidget* box, GtkDirectionType direction,
                   gboolean (*inner)(GtkWidget*, GtkDirectionType)) {
  if (!gtk_widget_get_focusable(box) || gtk_widget_get_first_child(box) == nullptr) {
    return inner(box, direction);
  }
  bool back =
      direction == GTK_DIR_TAB_BACKWARD || direction == GTK_DIR_UP || direction == GTK_DIR_LEFT;
  auto* root = gtk_widget_get_root(box);
  auto* focus = root == nullptr ? nullptr : gtk_root_get_focus(root);
  if (focus == box) return back ? false : inner(box, direction);
  bool within = focus != nullptr && gtk_widget_is_ancestor(focus, box);
  // Going forward the box comes before what it holds, going back after it.
  if (within || back) {
    if (inner(box, direction)) return true;
    if (within && !back) return false;
  }
  return gtk_widget_is_sensitive(box) && gtk_widget_grab_focus(box);
}

// Both widgets are kept as plain pointers without a reference, so they must be replaced or set to
// null before either is finalized.
void set_focus_first(GtkWidget* box, GtkWidget* first, GtkWidget* then) {
  g_object_set_data(G_OBJECT(box), kFocusFirst, first);
  g_object_set_data(G_OBJECT(box), kFocusFirstThen, then);
}

void announce(GtkWidget* widget, std::string_view message,
              GtkAccessibleAnnouncementPriority priority) {
  auto context =
      gtk::Ref<GtkATContext>::adopt(gtk_accessible_get_at_context(GTK_ACCESSIBLE(widget)));
  // The message is left out when there is no accessibility context or when it is GTK's test
  // context.
  if (!context || std::string_view(G_OBJECT_TYPE_NAME(context.get())) == "GtkTestATContext") return;
  gtk_accessible_announce(GTK_ACCESSIBLE(widget), std::string(message).c_str(), priority);
}

// A click, Enter or the space key all count as pressing a control.
bool pressed(std::string_view action, const json::Object& args) {
  if (action == "click") return true;
  if (action != "key") return false;
  auto key = get_string(args, "key");
  return key && (*key == "Enter" || *key == " ");
}

// Gives the value only when "values" holds exactly one string. The view points into `args` and is
// good only as long as that lives.
std::optional<std::string_view> single_value(const json::Object& args) {
  const auto* values = member(args, "values");
  if (values == nullptr || !values->is_array() || values->get_array().size() != 1 ||
      !values->get_array()[0].is_string()) {
    return std::nullopt;
  }
  return std::string_view(values->get_array()[0].get_string());
}

// Leaves `handled` untouched for an action that is no press, so the caller can try something else.
// The reply is connected before the widget is activated, because the signal could otherwise fire
// before anything listens.
std::optional<std::string> activate_act(Act& act, std::string_view action, const json::Object& args,
                                        bool& handled) {
  if (!pressed(action, args)) return std::nullopt;
  handled = true;
  auto* target = act.target.get();
  if (target == nullptr) return std::nullopt;
  if (GTK_IS_BUTTON(target)) {
    act_after(act, target, "clicked");
    // Activating a GTK button shows it pressed for a moment before "clicked" comes. With
    // animations off the signal is sent directly, without that delay.
    if (gtk::animations_enabled()) {
      gtk_widget_activate(target);
    } else {
      gtk_widget_queue_draw(target);
      g_signal_emit_by_name(target, "clicked");
    }
  } else if (GTK_IS_MENU_BUTTON(target)) {
    act_after(act, target, "notify::active");
    gtk_widget_activate(target);
  } else {
    // No known signal tells when other widgets are done, so the answer follows the activation at
    // once.
    gtk_widget_activate(target);
    if (act.reply) act.reply(true, "null");
  }
  return std::nullopt;
}

// Takes the reply out of `act`, so the caller must not answer through it afterwards. With a widget
// it waits for `signal` and then a frame; without one, for a frame alone. Apart from "notify::"
// signals, the signal must carry no arguments of its own, since the handler expects `data` right
// after the object.
void act_after(Act& act, GtkWidget* widget, const char* signal) {
  auto reply = std::make_shared<Reply>();
  reply->answer = std::move(act.reply);
  reply->target.set(act.target.get());
  if (widget != nullptr) {
    reply->source = widget;
    reply->handler = g_signal_connect_data(
        widget, signal,
        g_str_has_prefix(signal, "notify::") ? G_CALLBACK(after_notify) : G_CALLBACK(after_signal),
        gtk::Boxed<ReplyShare>::make(reply), &gtk::Boxed<ReplyShare>::destroy_closure,
        G_CONNECT_AFTER);
    return;
  }
  auto* clock = act.target ? gtk_widget_get_frame_clock(act.target.get()) : nullptr;
  // Without a clock nothing holds a share of the reply, so it ends with this function and its
  // destructor answers with the failure text.
  if (clock != nullptr) wait_for_paint(reply, clock);
}

}  // namespace ravu::native::nodes
