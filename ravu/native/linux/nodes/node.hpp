#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <adwaita.h>

#include "platform/src/json/value.hpp"
#include "ravu/native/linux/bridge/native_ui_state.hpp"
#include "ravu/native/linux/gtk/object.hpp"
#include "ravu/native/linux/gtk/signal.hpp"
#include "ravu/native/linux/gtk/source.hpp"
#include "ravu/native/linux/nodes/key_hold.hpp"
#include "ravu/native/linux/nodes/pointer_target.hpp"
#include "ravu/native/linux/style/queries.hpp"
#include "ravu/native/linux/style/sheet.hpp"

// The records of the native node renderer: the node tree of a native window, the kind record
// through which the core reaches each node kind, and the window's UI state. The core and the
// kinds both speak these types. Everything here belongs to the GTK main thread.
namespace ravu::native::nodes {

namespace json = platform::json;

struct Node;
struct Kind;
class UiState;
struct Act;
struct AgentState;

// What a kind keeps for one node while it is mounted (or, as `Node::kept`, for the node's whole
// life): its own widgets, signal connections, timers and caches. A kind derives one struct per
// kind; destroying it disconnects what it connected, so no handler outlives the node's widgets.
struct KindState {
  virtual ~KindState() = default;
};

// A node's place in a list row: the row key of the node itself and, for a node of a nested list,
// the key of the outer row.
struct RowKeys {
  std::optional<std::string> key;
  std::optional<std::string> item;
};

// One node of a window's tree. The static tree is owned from the UI state's root through
// `children`; template definitions through `definitions`; row instances by their row owner
// kind's state. Parent and owner links are plain pointers that never outlive their targets, since
// an owner frees what it holds first. Event records refer to nodes through `weak_from_this`.
struct Node : std::enable_shared_from_this<Node> {
  UiState* window = nullptr;
  const Kind* kind = nullptr;            // Never null.
  std::uint32_t id = 0;                  // The runtime's id; instances share their definition's id.
  std::uint32_t index = 0;               // Sibling order given by the runtime.
  std::string kind_name;                 // For "when" stays "when" whichever record was chosen.
  std::optional<std::string> static_id;  // The stable name behind accessible ids.
  std::optional<std::string> row_key;    // Set on row instances only.
  json::Object props;
  json::Value choices;  // Null when the node has none.
  json::Value events;   // Null when the node has none.

  Node* parent = nullptr;          // For definitions: the node or definition holding them.
  Node* instance_owner = nullptr;  // For instances: the list, table or repeat that made the row.
  Node* definition = nullptr;      // For instances: the definition they were made from.
  std::vector<std::shared_ptr<Node>> children;     // In ascending index.
  std::vector<std::shared_ptr<Node>> definitions;  // "template" (or a table's "columns").

  gtk::Ref<GtkWidget> outer;      // Placed into the parent's container.
  gtk::Ref<GtkWidget> inner;      // The control: styled, focused, made sensitive. May be `outer`.
  gtk::Ref<GtkWidget> container;  // Where children go when the kind has no append slot.

  std::unique_ptr<KindState> state;      // Cleared at unmount.
  std::unique_ptr<KindState> kept;       // Kept across unmount; released when the node is freed.
  std::optional<std::string> kind_text;  // Freed at unmount and at re-keying.
  // The core's own handlers on the node's widgets (focus reporting, deferred focus); cleared at
  // unmount, like the kind's state.
  std::vector<gtk::Connection> core_signals;

  std::uint64_t echo_sequence = 0;  // Highest known sequence of the echoed prop.
  bool syncing = false;             // The kind is writing props into its widgets: emit nothing.
  bool focus_pending = false;       // Focus was asked for before the widget could take it.
  bool enabled = true;              // The "enabled" prop, refreshed by every refresh.
  bool is_definition = false;       // A template definition: never mounted.
  bool mounted = false;             // The node's widgets exist.

  Node() = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  // Frees what the node holds (children and definitions first), lets a mounted node's kind tear
  // down its widgets and its free slot release what outlived unmounting. Widgets are not taken
  // out of their parents here.
  ~Node();

  // The kind's state, made on first use; `S` must be the one state type of this node's kind.
  template <class S>
  S& state_as() {
    if (!state) state = std::make_unique<S>();
    return static_cast<S&>(*state);
  }
  template <class S>
  S& kept_as() {
    if (!kept) kept = std::make_unique<S>();
    return static_cast<S&>(*kept);
  }
  // The kind's state when there is one, else null.
  template <class S>
  S* state_if() const {
    return static_cast<S*>(state.get());
  }
};

// A run of row operations for one node: the JSON objects in batch order, which the kind may take
// rows out of.
using RowOps = std::span<json::Value>;

// The static description of one node kind. The core calls a kind only through this record;
// absent slots are null.
struct Kind {
  std::string_view name;       // Matched against the create op's "kind".
  std::string_view role;       // Accessible role name, as agents see it.
  std::string_view name_prop;  // The prop that names the node for agents.

  // Builds the widgets (sets `outer` and `inner`); false when the node cannot be built.
  bool (*create)(Node& node) = nullptr;
  // Applies the props to the widgets; runs at every refresh.
  void (*update)(Node& node) = nullptr;
  // The widgets depend on the props alone, so unchanged row instances are not refreshed.
  bool props_only = false;
  // Whether a child is shown (mounted) now.
  bool (*shows)(Node& node, Node& child) = nullptr;
  // Tears down what create made; runs at unmount and at free while mounted.
  void (*destroy)(Node& node) = nullptr;
  // Releases what outlives unmount (`Node::kept`); runs when the node is freed.
  void (*free)(Node& node) = nullptr;
  // Places a child's outer widget into the node.
  void (*append)(Node& node, Node& child) = nullptr;
  // Applies a run of row operations; an error text, or none.
  std::optional<std::string> (*rows)(Node& node, RowOps ops) = nullptr;
  // Appends the node's live row instances.
  void (*instances)(Node& node, std::vector<Node*>& out) = nullptr;

  // The agent slots: how an automation agent sees and drives the node.
  std::string_view (*describe)(Node& node) = nullptr;
  GtkWidget* (*agent_widget)(Node& node) = nullptr;
  void (*agent_state)(Node& node, AgentState& out) = nullptr;
  GtkWidget* (*agent_entry)(Node& node, int index, std::string& name, std::string& label,
                            std::string& role) = nullptr;
  std::string_view entry_role;
  std::string_view entry_role2;
  std::optional<std::string> (*act)(Act& act, std::string_view action, const json::Object& args,
                                    bool& handled) = nullptr;

  // The prop whose value the control echoes back ("text", "checked", ...), or "" for none. Read
  // from the framework's one table of echoes.
  std::string_view echo_prop() const;
  // Whether nodes of this kind hold keyboard focus, from the framework's table of kinds.
  bool focusable() const;
};

// A control's state as an agent reads it.
struct AgentState {
  std::optional<bool> checked, pressed, expanded, selected;
  std::optional<std::string> value;
};

// One act an agent asks of a node, and how it is answered: exactly once, by `reply`.
struct Act {
  std::string ref;  // The accessible id the act was addressed to.
  Node* node = nullptr;
  std::optional<std::string> entry;  // The sub-control targeted, or none for the node itself.
  gtk::Ref<GtkWidget> target;
  // Receives the answer: success with a JSON text, or failure with an error text.
  std::function<void(bool success, std::string text)> reply;
};

// The UI state of one native window and native generation. The window table owns it (through
// `NativeUiState`) from the window's first batch until the window goes; destroying it frees the
// tree and takes back all the state put on the window.
class UiState final : public NativeUiState {
 public:
  UiState(int window_id, std::uint64_t generation, std::string label, std::string host,
          GtkWindow* window, AdwToolbarView* content_view, AdwHeaderBar* header_bar);
  ~UiState() override;
  UiState(const UiState&) = delete;
  UiState& operator=(const UiState&) = delete;

  void sync_bars() override;
  bool keys_on_their_way() const override;
  void hand_keys_on() override;

  const int window_id;
  const std::uint64_t generation;
  const std::string label;  // The "window" text of the first batch; later ones must repeat it.
  const std::string host;   // The window's host string: the path of its icon file, or empty.
  std::uint64_t last_batch = 0;

  GtkWindow* const window;  // Owned by GTK's toplevels; outlives this state.
  AdwToolbarView* const content_view;
  AdwHeaderBar* const header_bar;
  bool hide_on_minimize = false;

  // Set by the window kind: the root's outer widget, the overlays and the content parent.
  GtkWidget* window_node_box = nullptr;
  GtkWidget* overlay = nullptr;
  GtkWidget* toast_overlay = nullptr;
  GtkWidget* content_parent = nullptr;

  std::shared_ptr<Node> root;
  // Open dialogs in opening order, kept by the dialog kind; the one presented now.
  std::vector<Node*> dialog_queue;
  Node* presented_dialog = nullptr;
  // The child windows that let go of this one while its dialog stands in front of them.
  std::vector<gtk::WeakRef<GtkWindow>> lifted_over;
  // Their coming forward, which brings this window back in front of them while the dialog stands.
  std::vector<gtk::Connection> lifted_watches;

  // What was last reported as focused, and the pending report.
  std::uint32_t last_focus_node = 0;
  std::optional<std::string> last_focus_key;
  int last_active = -1;
  gtk::Source focus_report;
  // The moves of the focus that the person made with a key or the pointer, counted as they are
  // reported; a focus asked for with "moves" is placed only while the count is still that.
  std::uint64_t person_focus_moves = 0;
  // From a key or pointer press until the main loop is idle again: a focus that changes meanwhile
  // was moved by that press.
  bool person_input = false;
  gtk::Source person_input_end;
  bool placing_focus = false;  // A focus operation is being applied.

  // Handlers on the window ("notify::focus-widget", "notify::is-active", bars, size class); all
  // removed with the state.
  std::vector<gtk::Connection> window_signals;
  // The window's shortcut controllers (bubble and capture phase) and key controllers (capture and
  // bubble phase), made on first need and taken off the window with the state.
  gtk::Ref<GtkShortcutController> bubble_shortcuts, capture_shortcuts;
  gtk::Ref<GtkEventController> capture_keys, bubble_keys;
  // Whether the last gesture in the window was a key rather than a press of the pointer or a
  // touch, seen by `gestures` in the capture phase: a focus that the application moves after a
  // key shows its ring, as GTK shows it for a focus the keys move themselves.
  bool keyboard_gesture = false;
  gtk::Ref<GtkEventController> gestures;
  KeyHold key_hold;
  PointerTarget pointer_target;
  gtk::Tick first_frame;
  gtk::Source warm_up;
  gtk::Tick scroll_tick;  // A pending scroll of a node into view.
};

// The kind record named exactly `name` in the family tables, or null.
const Kind* find_kind(std::string_view name);

// The design documents of the last design operation (each null until one arrives, and again
// after the last UI state has gone), read by the styling code.
struct Design {
  json::Value appearance;  // Custom designs only.
  json::Value metrics;
  json::Value accent;  // Native designs only, and optional there.
};
Design& design();

// Every live UI state, newest first.
std::span<UiState* const> ui_states();

// Refreshes the nodes and everything below them (children and row instances, not definitions),
// and advances the restyle count.
void restyle(std::span<const std::shared_ptr<Node>> nodes);
// Restyles the whole tree of every UI state.
void restyle_all();
// Grows during every restyle pass, so a kind's measurements cached with an older value may be
// stale.
std::uint32_t restyles();

// The node's row keys for events (the outer row and the nested list's row).
RowKeys event_keys(const Node& node);

}  // namespace ravu::native::nodes
