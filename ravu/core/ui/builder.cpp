/*
 * Turns a tree of `Node` values into a checked, numbered `ViewDescriptor`. The chained node
 * functions only collect properties, handlers and rows; nothing is resolved until `TreeBuilder`
 * walks the finished tree. That walk checks a node, gives it the next number, records its actions
 * and then places its children, while a stack of frames tracks the enclosing lists. Anchors are
 * resolved in a second pass, when each node has its number. Faults don't stop the walk: the first
 * is kept, and `build` returns it instead of the descriptor.
 */
#include "ravu/core/ui/builder.hpp"

#include <algorithm>
#include <array>
#include <format>
#include <memory>
#include <set>

#include "ravu/core/ui/kinds.hpp"

namespace ravu::ui {

namespace {

struct MainProperty {
  std::string_view kind;
  std::string_view property;
};

// The property that a bare value given to a node function sets.
constexpr std::array<MainProperty, 18> kMainProperties{{
    {"window", "title"},
    {"text", "text"},
    {"heading", "text"},
    {"rich-text", "markdown"},
    {"code-view", "text"},
    {"button", "label"},
    {"banner", "text"},
    {"toast", "text"},
    {"badge", "text"},
    {"status", "text"},
    {"icon", "name"},
    {"text-field", "text"},
    {"search-field", "text"},
    {"checkbox", "label"},
    {"switch", "label"},
    {"dialog", "title"},
    {"expander", "label"},
    {"image", "source"},
}};

// Kinds that float above the content and stand as children of the window node.
constexpr std::array<std::string_view, 4> kWindowChildren{"dialog", "popover", "toast", "shortcut"};

// The metric names that `gap` accepts.
constexpr std::array<std::string_view, 6> kGaps{"none", "tight",   "header",
                                                "row",  "control", "section"};

}  // namespace

Node::Node(std::string kind) : kind_(std::move(kind)) {}

Node Node::id(std::string name) && {
  id_ = std::move(name);
  return std::move(*this);
}

Node Node::style(std::string role) && {
  props_.push_back({"style", value_of(std::move(role))});
  return std::move(*this);
}

// Properties are appended, not replaced. When a name is written twice both entries reach the
// descriptor, and `NodeDescriptor::prop` finds the first.
Node Node::prop(Prop property) && {
  props_.push_back(std::move(property));
  return std::move(*this);
}

Node Node::choices(std::string set) && {
  choices_ = std::move(set);
  return std::move(*this);
}

Node Node::autofocus() && {
  props_.push_back({"autofocus", value_of(true)});
  return std::move(*this);
}

// The source is recorded twice: in `rows_`, from which `open_rows` makes the binding, and as the
// "items" property, which tells a reader of the descriptor where the rows come from.
Node Node::rows(InputSlot input, std::string key, std::vector<std::string> fields) && {
  rows_ = Rows{input, std::move(key), std::move(fields)};
  props_.push_back({"items", input});
  return std::move(*this);
}

Node Node::rows(RowField member, std::string key, std::vector<std::string> fields) && {
  // The name must be copied into "items" before the next line moves `member` away.
  props_.push_back({"items", property::Field{member.name}});
  rows_ = Rows{std::move(member), std::move(key), std::move(fields)};
  return std::move(*this);
}

// The handler waits here without a node number; `place` adds the number when it turns the handler
// into an entry of the view's actions.
Node Node::on_index(std::string event, std::uint32_t index, ActionPayload carried,
                    std::optional<std::string> constant) && {
  handlers_.push_back({std::move(event), index, std::move(carried), std::move(constant)});
  return std::move(*this);
}

void Node::add(Node child) { children_.push_back(std::move(child)); }

void Node::add(PropertyValue main) {
  auto found = std::ranges::find(kMainProperties, std::string_view(kind_), &MainProperty::kind);
  if (found == kMainProperties.end()) {
    // A chain being written has no way to return an error, so the fault is stored on the node and
    // `check` raises it during the build.
    faults_.push_back(std::format("a \"{}\" node takes no bare value", kind_));
    return;
  }
  props_.push_back({std::string(found->property), std::move(main)});
}

PropertyValue value_of(bool flag) { return property::Static{flag}; }
PropertyValue value_of(std::uint32_t number) { return property::Static{number}; }
PropertyValue value_of(int number) {
  // The sign is tested before the cast because -1 cast to 32 unsigned bits would become
  // 4294967295. So -1 is kept as the double -1.0, and 12 as the unsigned 12.
  if (number < 0) return property::Static{static_cast<double>(number)};
  return property::Static{static_cast<std::uint32_t>(number)};
}
PropertyValue value_of(double number) { return property::Static{number}; }
PropertyValue value_of(std::string_view text) { return property::Static{std::string(text)}; }
// Needed for string literals: without this overload a `const char*` would prefer the built-in
// conversion to `bool`, and "Sign in" would become the constant true.
PropertyValue value_of(const char* text) { return property::Static{std::string(text)}; }
PropertyValue value_of(std::string text) { return property::Static{std::move(text)}; }
PropertyValue value_of(Icon icon) { return property::Static{std::move(icon)}; }
PropertyValue value_of(InputSlot input) { return input; }
PropertyValue value_of(RowField member) { return property::Field{std::move(member.name)}; }
// Passes a finished value through, so that `prop` and the node functions take one as readily as a
// plain constant.
PropertyValue value_of(PropertyValue value) { return value; }

Prop gap(std::string metric) { return {"gap", value_of(std::move(metric))}; }

Prop centered() { return {"align", value_of("center")}; }

Prop entries(std::string name, InputSlot input, std::string key, std::string label,
             std::optional<std::string> group, std::optional<std::string> checked) {
  // The descriptor's order differs from the parameters': group and checked stand before key and
  // label. All four are texts or optional texts, so a swap could compile unnoticed.
  return {std::move(name), property::Entries{input.index, std::move(group), std::move(checked),
                                             std::move(key), std::move(label)}};
}

Prop by_class(std::string name, std::vector<property::ClassCase> cases, StaticValue fallback) {
  return {std::move(name), property::ByClass{std::move(cases), std::move(fallback)}};
}

// Numbers a written tree in pre-order and lays it out as a descriptor.
class TreeBuilder {
 public:
  TreeBuilder(std::string name, std::vector<InputSpec> inputs, std::vector<ChoiceSet> choices) {
    view_.name = std::move(name);
    for (auto& input : inputs) {
      view_.inputs.push_back({std::move(input.name), std::move(input.initial), {}});
    }
    view_.choices = std::move(choices);
  }

  // Good for one call, since success moves `view_` out. Anchors are resolved only after a
  // faultless placement, and nodes reach the view only at the end, so a caller gets either a
  // complete descriptor or the fault.
  platform::Result<ViewDescriptor> build(Node root) {
    if (root.kind_ != "window") return platform::fail("the root of a view must be a window node");
    std::vector<NodeDescriptor> top;
    place(root, std::nullopt, 0, top, nullptr);
    // The same vector is passed for changing and for searching. That works because the pass
    // rewrites property values only and adds or removes no node.
    if (fault_.empty()) name_anchors(top, top);
    if (!fault_.empty()) return platform::fail(fault_);
    view_.nodes = std::move(top);
    return std::move(view_);
  }

 private:
  void fault(std::string text) {
    // Later faults are dropped, so the message names the earliest one in walk order rather than
    // one of its consequences.
    if (fault_.empty()) fault_ = std::move(text);
  }

  // An anchor given by a node's name becomes that node's number, which the host looks it up by.
  void name_anchors(std::vector<NodeDescriptor>& nodes, const std::vector<NodeDescriptor>& all) {
    for (auto& node : nodes) {
      for (auto& property : node.props) {
        auto* given = std::get_if<property::Static>(&property.value);
        auto* name = given != nullptr ? std::get_if<std::string>(&given->value) : nullptr;
        // An anchor that is bound, or is already a number, stays as written.
        if (property.name != "anchor" || name == nullptr) continue;
        const auto* anchor = node_named(all, *name);
        if (anchor == nullptr) {
          fault(std::format("anchor \"{}\" names no node", *name));
          continue;
        }
        // This overwrites the string that `name` points to, so `name` must not be read after it.
        given->value = anchor->node;
      }
      name_anchors(node.templates, all);
    }
  }

  // The binding of the list whose row template is being placed, null outside templates.
  struct Frame {
    std::shared_ptr<ListBinding> binding;
  };

  // Runs before the node's own frame is pushed. A list's own properties are therefore judged
  // against the enclosing list: "items" bound to a row member is a fault on an outermost list.
  void check(const Node& node, std::optional<std::uint32_t> parent) {
    for (const auto& text : node.faults_) fault(text);
    if (!ui_nodes::spec(node.kind_)) fault(std::format("unknown node kind \"{}\"", node.kind_));
    if (node.id_ && !names_.insert(*node.id_).second) {
      fault(std::format("node name \"{}\" is given twice", *node.id_));
    }
    // The window is placed first and so has number 0. A "dialog" under a column numbered 3 has
    // parent 3 and is a fault.
    if (std::ranges::find(kWindowChildren, node.kind_) != kWindowChildren.end() && parent != 0u) {
      fault(std::format("a \"{}\" node must be a child of the window", node.kind_));
    }
    if (node.choices_ &&
        std::ranges::find(view_.choices, *node.choices_, &ChoiceSet::name) == view_.choices.end()) {
      fault(std::format("unknown choice set \"{}\"", *node.choices_));
    }
    if (node.rows_ && !ui_nodes::list_like(node.kind_)) {
      fault(std::format("a \"{}\" node cannot show rows", node.kind_));
    }
    for (const auto& property : node.props_) {
      // A section member belongs to this list's own rows, whose frame isn't open yet;
      // `check_value` would wrongly report it as read outside a list.
      if (!sections_own_rows(node, property)) check_value(property);
    }
    for (const auto& handler : node.handlers_) check_handler(handler);
  }

  // A list groups its rows into sections by a member of its own rows; that member must be one
  // the list sends.
  bool sections_own_rows(const Node& node, const Prop& property) {
    auto* member = std::get_if<property::Field>(&property.value);
    // Without rows of its own the node gets no exemption, and the property goes through the
    // ordinary check.
    if (property.name != "section" || member == nullptr || !node.rows_) return false;
    if (!std::ranges::contains(node.rows_->fields, member->name)) {
      fault(std::format("section \"{}\" is not a field of the list's rows", member->name));
    }
    return true;
  }

  void check_handler(const Node::Handler& handler) {
    // Only choice payloads name a set that can be checked here. With a constant, the constant must
    // also be one of that set's case values.
    if (handler.payload.kind != ActionPayload::Kind::choice) return;
    auto set = std::ranges::find(view_.choices, handler.payload.choice_set, &ChoiceSet::name);
    if (set == view_.choices.end()) {
      fault(std::format("unknown choice set \"{}\"", handler.payload.choice_set));
    } else if (handler.constant && std::ranges::find(set->cases, *handler.constant,
                                                     &ChoiceCase::value) == set->cases.end()) {
      fault(std::format("\"{}\" is not a case of \"{}\"", *handler.constant, set->name));
    }
  }

  void check_slot(std::size_t index) {
    // With three inputs, slots 0 to 2 pass and slot 3 is a fault.
    if (index >= view_.inputs.size()) fault(std::format("no input at slot {}", index));
  }

  void check_value(const Prop& property) {
    if (auto* input = std::get_if<property::Input>(&property.value)) check_slot(input->index);
    if (auto* entries = std::get_if<property::Entries>(&property.value)) check_slot(entries->input);
    if (auto* document = std::get_if<property::HtmlDocument>(&property.value)) {
      if (auto* input = std::get_if<property::Input>(&document->html)) check_slot(input->index);
    }
    if (property.name == "gap") {
      // The metric has to be a constant string, so a gap bound to an input or a row member is
      // rejected too.
      auto* constant = std::get_if<property::Static>(&property.value);
      auto* metric = constant ? std::get_if<std::string>(&constant->value) : nullptr;
      if (metric == nullptr || std::ranges::find(kGaps, *metric) == kGaps.end()) {
        fault("unknown gap metric");
      }
    }
    bool row_bound = std::holds_alternative<property::Field>(property.value) ||
                     std::holds_alternative<property::RowEntries>(property.value);
    if (row_bound && frames_.empty()) {
      fault(std::format("property \"{}\" reads a row outside any list", property.name));
    }
  }

  std::vector<FieldDescriptor> fields_of(const std::vector<std::string>& names) {
    std::vector<FieldDescriptor> out;
    out.reserve(names.size());
    // The null is the field's nested list; `open_rows` fills it in when a list inside the row
    // template shows that member.
    for (const auto& name : names) out.push_back({name, nullptr});
    return out;
  }

  // The binding that a list-like node's rows open, attached where it belongs.
  std::shared_ptr<ListBinding> open_rows(const Node& node, std::uint32_t id) {
    // A list-like node without rows still gets a binding, as its children are template nodes all
    // the same. It has no fields, so a nested list bound to a member finds none.
    if (!node.rows_) return std::make_shared<ListBinding>();
    auto binding = std::make_shared<ListBinding>(
        ListBinding{node.rows_->key, fields_of(node.rows_->fields), 0});
    if (auto* input = std::get_if<InputSlot>(&node.rows_->source)) {
      check_slot(input->index);
      // The number lets `attach_pending` pick out this list's binding once its subtree is done.
      binding->node = id;
      pending_.push_back({input->index, binding});
      return binding;
    }
    const auto& member = std::get<RowField>(node.rows_->source).name;
    if (frames_.empty() || !frames_.back().binding) {
      fault(std::format("rows of member \"{}\" outside any list row", member));
      return binding;
    }
    // Only the innermost enclosing list is searched; a member of a list further out isn't found.
    auto& outer = frames_.back().binding->fields;
    auto found = std::ranges::find(outer, member, &FieldDescriptor::name);
    if (found == outer.end()) {
      fault(std::format("\"{}\" is not a field of the enclosing list", member));
      return binding;
    }
    // The binding is shared, not copied, so fields filled in later by still deeper lists show
    // through the outer one.
    found->list = binding;
    return binding;
  }

  // Places the node and its subtree: flat into `top` outside templates, nested inside them.
  void place(const Node& node, std::optional<std::uint32_t> parent, std::uint32_t index,
             std::vector<NodeDescriptor>& top, NodeDescriptor* container) {
    check(node, parent);
    auto id = next_id_++;
    NodeDescriptor described;
    described.node = id;
    described.parent = parent;
    described.index = index;
    described.kind = node.kind_;
    described.id = node.id_;
    described.choices = node.choices_;
    for (const auto& property : node.props_)
      described.props.push_back({property.name, property.value});
    // The row flag is taken before this node's own frame opens, so an action on an outermost list
    // itself doesn't count as coming from a row, while one on a node in its template does.
    for (const auto& handler : node.handlers_) {
      view_.actions.push_back(
          {id, handler.event, handler.payload, !frames_.empty(), handler.constant, handler.index});
    }

    bool repeats = ui_nodes::list_like(node.kind_);
    // `open_rows` is evaluated before the push, so the last frame it sees is still the enclosing
    // list's.
    if (repeats) frames_.push_back({open_rows(node, id)});
    if (container == nullptr && !repeats) {
      top.push_back(std::move(described));
      std::uint32_t child_index = 0;
      for (const auto& child : node.children_) place(child, id, child_index++, top, nullptr);
      return;
    }
    // Inside a template, or the template of a list: children are stored nested.
    NodeDescriptor* self = nullptr;
    if (container) {
      container->templates.push_back(std::move(described));
      self = &container->templates.back();
    } else {
      top.push_back(std::move(described));
      self = &top.back();
    }
    std::uint32_t child_index = 0;
    for (const auto& child : node.children_) place(child, id, child_index++, top, self);
    if (repeats) {
      frames_.pop_back();
      attach_pending(id);
    }
  }

  // Top-level bindings reach their input once the list's subtree (and its nested bindings) is
  // complete.
  void attach_pending(std::uint32_t list) {
    for (auto it = pending_.begin(); it != pending_.end();) {
      // A slot beyond the inputs has already been reported by `check_slot`; its entry is left
      // pending so that it never indexes the vector.
      if (it->binding->node == list && it->input < view_.inputs.size()) {
        // Copies the binding by value, which is why it waits: a nested list attached to its fields
        // afterwards would be missing from the copy.
        view_.inputs[it->input].lists.push_back(*it->binding);
        it = pending_.erase(it);
      } else {
        ++it;
      }
    }
  }

  struct Pending {
    std::size_t input;
    std::shared_ptr<ListBinding> binding;
  };

  ViewDescriptor view_;
  // Starts at 0 so that the root gets 0, which `check` relies on for window children.
  std::uint32_t next_id_ = 0;
  std::set<std::string> names_;
  std::vector<Frame> frames_;
  std::vector<Pending> pending_;
  std::string fault_;
};

platform::Result<ViewDescriptor> build_view(std::string name, Node root,
                                            std::vector<InputSpec> inputs,
                                            std::vector<ChoiceSet> choices) {
  return TreeBuilder(std::move(name), std::move(inputs), std::move(choices)).build(std::move(root));
}

}  // namespace ravu::ui
