/*
 * Builds the JSON that describes a view to its host from the view's descriptors and the current
 * input values, which are looked up by input index. `create_op` is the centre: it settles by
 * itself the properties that depend on the size class or on a list row, hands the others to
 * `property_value`, and calls itself for template nodes. Values that differ from row to row go out
 * as a {"field": name} reference in place of a value. After a size-class change, `class_ops` walks
 * the same nodes and gives only the properties whose value differs.
 */
#include "ravu/core/ui/tree.hpp"

#include <algorithm>
#include <cmath>
#include <format>

#include "platform/src/log.hpp"
#include "ravu/core/ui/kinds.hpp"
#include "ravu/core/ui/rows.hpp"

namespace ravu::ui {

namespace json = platform::json;

// Sets up `window.ravuWeb` in the page. `l` keeps the last value posted or delivered, so a page
// that sets `onvalue` late is called at once with it. `_files` keeps nothing: files delivered
// before `onfiles` is set are dropped. `submit` posts null, which `post` can't do, since it turns
// its argument into a string first.
const std::string_view kChannelScript =
    "(function(){var c=window.webkit.messageHandlers.ravuWeb,l,h,p;var o={post:function(v){"
    "l=String(v);c.postMessage(l);},submit:function(){c.postMessage(null);}};"
    "Object.defineProperty(o,\"onvalue\",{enumerable:true,get:function(){return h||null;},"
    "set:function(f){h=f;if(h&&l!==undefined)h(l);}});Object.defineProperty(o,\"_deliver\","
    "{value:function(v){l=v;if(h)h(v);}});Object.defineProperty(o,\"onfiles\",{enumerable:"
    "true,get:function(){return p||null;},set:function(f){p=f;}});Object.defineProperty(o,"
    "\"_files\",{value:function(v){if(p)p(v);}});Object.defineProperty(o,\"_reportError\","
    "{value:function(e){c.postMessage(e);}});window.ravuWeb=o;})();";

// JSON has no form for NaN or infinity. Returning none leaves the caller to choose what takes the
// number's place.
std::optional<json::Value> finite_number(std::string_view name, double number) {
  if (std::isfinite(number)) return json::Value(number);
  platform::log::error("ravu::ui", "non-finite native UI value dropped", {{"name", name}});
  return std::nullopt;
}

json::Object icon_value(const Icon& icon) {
  json::Object out;
  out["name"] = icon.name;
  out["codepoint"] = icon.codepoint;
  out["platform"] = icon.platform;
  return out;
}

json::Value static_value(const StaticValue& value) {
  struct Visit {
    json::Value operator()(bool flag) const { return flag; }
    json::Value operator()(std::uint32_t number) const { return number; }
    json::Value operator()(double number) const {
      auto finite = finite_number("static", number);
      return finite ? *finite : json::Value();
    }
    json::Value operator()(const std::string& text) const { return json::Value(text); }
    json::Value operator()(const std::vector<std::string>& texts) const {
      json::Array out;
      for (const auto& text : texts) out.emplace_back(text);
      return out;
    }
    json::Value operator()(const Icon& icon) const { return icon_value(icon); }
  };
  return std::visit(Visit{}, value);
}

json::Object choice_value(const ChoiceCase& choice) {
  json::Object out;
  out["case"] = choice.value;
  out["label"] = choice.label;
  if (choice.icon) out["icon"] = icon_value(*choice.icon);
  if (choice.tone) out["tone"] = *choice.tone;
  if (choice.group) out["group"] = *choice.group;
  return out;
}

namespace {

// The pointer points into `choices` and holds only while that vector is unchanged; null when no
// set has the name.
const ChoiceSet* choice_set(const std::vector<ChoiceSet>& choices, std::string_view name) {
  auto found = std::ranges::find(choices, name, &ChoiceSet::name);
  return found == choices.end() ? nullptr : &*found;
}

// Gives `input_value` an object to refer to when the index is out of range; it has to outlive the
// call, so it can't be a local.
const json::Value kNull;

const json::Value& input_value(const std::vector<json::Value>& values, std::size_t index) {
  return index < values.size() ? values[index] : kNull;
}

// An index past the view's inputs counts as no list, so `property_value` goes on to read it as
// null.
bool is_list_input(const ViewDescriptor& view, std::size_t index) {
  return index < view.inputs.size() && !view.inputs[index].lists.empty();
}

// Makes one entry for each canonical row, in the order of the rows. An input index out of range
// gives an empty name and a null value here rather than a read past the end.
json::Array entries_of(const ViewDescriptor& view, const property::Entries& entries,
                       const std::vector<json::Value>& values) {
  std::string_view name;
  if (entries.input < view.inputs.size()) name = view.inputs[entries.input].name;
  auto rows = canonical_rows(name, input_value(values, entries.input), entries.key, {});
  json::Array out;
  out.reserve(rows.size());
  for (const auto& row : rows) {
    out.push_back(entries_value(entries.key, entries.label, entries.group, entries.checked, row));
  }
  return out;
}

json::Value field_reference(std::string name) {
  json::Object out;
  out["field"] = name;
  return out;
}

}  // namespace

bool choice_exists(const std::vector<ChoiceSet>& choices, std::string_view set,
                   std::string_view value) {
  auto* found = choice_set(choices, set);
  return found &&
         std::ranges::any_of(found->cases, [&](const ChoiceCase& c) { return c.value == value; });
}

// Doubled braces are literal braces to `std::format`; the two single pairs take the image sources
// and the body. The body goes in as markup, unescaped, and `default-src 'none'` leaves scripts in
// it without a permitted source. With `remote_images` the image rule reads "img-src data: http:
// https:".
std::string html_document(std::string_view body, bool remote_images) {
  return std::format(
      "<!doctype html><html><head><meta charset=\"utf-8\"><meta name=\"color-scheme\" "
      "content=\"light\">\n<meta name=\"referrer\" content=\"no-referrer\">\n<meta "
      "http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:{}; "
      "style-src 'unsafe-inline'\">\n<style>html{{background:#ffffff;color:#000000;"
      "overflow-wrap:anywhere}}</style></head><body>{}</body></html>",
      remote_images ? " http: https:" : "", body);
}

// None and null mean different things here: `create_op` leaves a property out for none, but sends
// null as its value.
std::optional<json::Value> property_value(const ViewDescriptor& view,
                                          const PropertyDescriptor& property,
                                          const std::vector<json::Value>& values) {
  struct Visit {
    const ViewDescriptor& view;
    const std::vector<json::Value>& values;

    std::optional<json::Value> operator()(const property::Static& constant) const {
      return static_value(constant.value);
    }
    std::optional<json::Value> operator()(const property::Input& input) const {
      if (is_list_input(view, input.index)) return std::nullopt;
      return input_value(values, input.index);
    }
    std::optional<json::Value> operator()(const property::Field& field) const {
      return field_reference(field.name);
    }
    std::optional<json::Value> operator()(const property::Entries& entries) const {
      return entries_of(view, entries, values);
    }
    std::optional<json::Value> operator()(const property::RowEntries&) const {
      return std::nullopt;
    }
    std::optional<json::Value> operator()(const property::HtmlDocument& document) const {
      // A document whose body comes from a row has no single value; `create_op` writes a field
      // reference for it before it would get here.
      auto* html = std::get_if<property::Input>(&document.html);
      if (html == nullptr) return std::nullopt;
      auto* body = input_value(values, html->index).if_string();
      bool remote = false;
      if (document.remote) {
        if (auto* flag = std::get_if<property::Input>(&*document.remote)) {
          auto& value = input_value(values, flag->index);
          // Only an input that holds the boolean true turns remote images on; null or the number 1
          // leaves them off.
          remote = value.is_bool() && value.get_bool();
        }
      }
      // A body that is not a string gives a page with an empty body, not a missing property.
      return json::Value(
          html_document(body ? std::string_view(*body) : std::string_view(), remote));
    }
    std::optional<json::Value> operator()(const property::ByClass&) const { return std::nullopt; }
  };
  return std::visit(Visit{view, values}, property.value);
}

// The first matching case wins, and without a size class the fallback applies. The result refers
// into `by_class`, which must outlive it.
const StaticValue& class_value(const property::ByClass& by_class,
                               const std::optional<std::string>& size_class) {
  if (size_class) {
    for (const auto& option : by_class.cases) {
      if (option.size_class == *size_class) return option.value;
    }
  }
  return by_class.fallback;
}

json::Object create_op(const ViewDescriptor& view, const NodeDescriptor& node,
                       const std::vector<json::Value>& values,
                       const std::optional<std::string>& size_class, bool with_op) {
  json::Object out;
  if (with_op) out["op"] = "create";
  out["node"] = node.node;
  out["parent"] = node.parent ? json::Value(*node.parent) : json::Value();
  out["index"] = node.index;
  // The host gets a "feed" as a "scroll" node; the checks further down still read the descriptor's
  // own kind.
  out["kind"] = node.kind == "feed" ? "scroll" : node.kind;
  if (node.id) out["id"] = *node.id;

  json::Object props;
  for (const auto& property : node.props) {
    // ByClass, RowEntries and row-sourced documents must be caught before the last branch, because
    // `property_value` gives none for them and they would be left out.
    if (auto* by_class = std::get_if<property::ByClass>(&property.value)) {
      props[property.name] = static_value(class_value(*by_class, size_class));
    } else if (std::holds_alternative<property::RowEntries>(property.value)) {
      // The node number keeps the field names of different nodes apart: property "items" of node 7
      // becomes "7:items", and its document would be "7:document".
      props[property.name] = field_reference(std::format("{}:{}", node.node, property.name));
    } else if (auto* document = std::get_if<property::HtmlDocument>(&property.value);
               document && std::holds_alternative<property::Field>(document->html)) {
      props[property.name] = field_reference(std::format("{}:document", node.node));
    } else if (auto value = property_value(view, property, values)) {
      props[property.name] = std::move(*value);
    }
  }
  // Runs after the loop because it reads the resolved "mode", which may come from a constant or an
  // input, and before `props` is moved into `out`.
  if (node.kind == "web") {
    auto mode = props.find("mode");
    if (mode != props.end() && mode->value() == "app") {
      props["__ravuChannelScript"] = kChannelScript;
    }
  }
  out["props"] = std::move(props);

  json::Array events;
  for (const auto& action : view.actions) {
    if (action.node == node.node) events.emplace_back(action.event);
  }
  // A window whose nodes vary by size class has to hear of the change even when no action asks for
  // it. The search keeps the event from being listed twice when an action does.
  if (node.kind == "window" && std::ranges::any_of(view.nodes, varies_by_class) &&
      std::ranges::find(events, json::Value("size-class-change")) == events.end()) {
    events.emplace_back("size-class-change");
  }
  if (!events.empty()) out["events"] = std::move(events);

  if (!node.templates.empty()) {
    json::Array nested;
    for (const auto& child : node.templates) {
      // Nested nodes carry no "op", as they are part of this create and not operations of their
      // own.
      nested.push_back(create_op(view, child, values, size_class, false));
    }
    out[node.kind == "table" ? "columns" : "template"] = std::move(nested);
  }
  if (node.choices) {
    // A node that names a set the view lacks still gets "choices", as an empty array.
    json::Array choices;
    if (auto* set = choice_set(view.choices, *node.choices)) {
      for (const auto& choice : set->cases) choices.push_back(choice_value(choice));
    }
    out["choices"] = std::move(choices);
  }
  return out;
}

// Appends to `ops`, a node's own set before those of its templates. If "spacing" is 8 for
// "compact" and falls back to 16, going from "regular" to "compact" gives node 3 {"op": "set",
// "node": 3, "props": {"spacing": 8}}.
void class_ops(const std::vector<NodeDescriptor>& nodes, const std::optional<std::string>& before,
               const std::optional<std::string>& after, json::Array& ops) {
  for (const auto& node : nodes) {
    json::Object props;
    for (const auto& property : node.props) {
      auto* by_class = std::get_if<property::ByClass>(&property.value);
      if (by_class == nullptr) continue;
      auto now = static_value(class_value(*by_class, after));
      // Compares the values and not the class names, so two classes that lead to the same value
      // send nothing.
      if (now != static_value(class_value(*by_class, before))) props[property.name] = now;
    }
    if (!props.empty()) {
      json::Object set;
      set["op"] = "set";
      set["node"] = node.node;
      set["props"] = std::move(props);
      ops.push_back(std::move(set));
    }
    class_ops(node.templates, before, after, ops);
  }
}

}  // namespace ravu::ui
