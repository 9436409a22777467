/*
 * Works out the operations that turn the rows a host shows into the new rows, matching rows by the
 * key member of the ListBinding. keyed_diff compares two whole arrays and hands each kept row to
 * row_update, while appended_ops serves rows added at the end. The echo table is state shared with
 * the caller: row_update clears its unsettled marks, row_sequences copies its taken numbers into
 * the operations, and entries of vanished rows are erased. The operations must be applied in
 * order, since each index counts on the earlier ones.
 */
#include "ravu/core/ui/diff.hpp"

#include <algorithm>
#include <format>
#include <unordered_map>
#include <unordered_set>

#include "ravu/core/ui/kinds.hpp"

namespace ravu::ui {

namespace json = platform::json;

namespace {

json::Object remove_op(std::uint32_t node, std::string_view key) {
  json::Object op;
  op["op"] = "remove";
  op["node"] = node;
  op["key"] = key;
  return op;
}

// `index` is the row's place counted after it has been taken out: turning a, b, c into b, c, a
// moves a to 2.
json::Object move_op(std::uint32_t node, std::string_view key, std::size_t index) {
  json::Object op;
  op["op"] = "move";
  op["node"] = node;
  op["key"] = key;
  op["index"] = index;
  return op;
}

json::Object insert_op(std::uint32_t node, std::size_t index, std::string_view key,
                       json::Object row) {
  json::Object op;
  op["op"] = "insert";
  op["node"] = node;
  op["index"] = index;
  op["key"] = key;
  op["row"] = std::move(row);
  return op;
}

// The positions, in `sequence`, of one longest strictly increasing run of values.
std::vector<std::size_t> longest_increasing(const std::vector<std::size_t>& sequence) {
  // tails[j] is the position of the smallest value that can end an increasing run of length j + 1.
  // The values at `tails` therefore ascend, which the binary search below relies on.
  std::vector<std::size_t> tails;
  std::vector<std::size_t> predecessor(sequence.size(), SIZE_MAX);
  for (std::size_t i = 0; i < sequence.size(); ++i) {
    auto place = std::ranges::partition_point(
        tails, [&](std::size_t t) { return sequence[t] < sequence[i]; });
    auto j = static_cast<std::size_t>(place - tails.begin());
    if (j > 0) predecessor[i] = tails[j - 1];
    if (j == tails.size()) {
      tails.push_back(i);
    } else {
      tails[j] = i;
    }
  }
  std::vector<std::size_t> chain;
  if (tails.empty()) return chain;
  // Walks back from the end of the longest run, so positions come out last first; SIZE_MAX marks
  // the start. For 2, 0, 1 the result is positions 2 and 1, the values 1 and 0.
  for (auto at = tails.back(); at != SIZE_MAX; at = predecessor[at]) chain.push_back(at);
  return chain;
}

// The row field that the node's echo property is first bound to, or none.
const property::Field* echo_field(const NodeDescriptor& node) {
  auto echo = ui_nodes::echo(node.kind);
  if (!echo) return nullptr;
  for (const auto& property : node.props) {
    if (property.name != echo->property) continue;
    // A property of that name bound to anything but a row field is passed over and the search goes
    // on.
    if (auto* field = std::get_if<property::Field>(&property.value)) return field;
  }
  return nullptr;
}

// The row member that carries the edited value `entry` names: the toggle's own field, or the
// nested list that holds the toggle's row.
std::optional<std::string> echo_member(const TemplateGroup& templates, const EchoKey& entry) {
  const auto& [node, row, nested] = entry;
  // An update of the outer row addresses its members, so an edit inside a nested list is answered
  // by resending the whole member that holds that list.
  if (nested) return nested_list_field(templates, node);
  const auto* descriptor = node_descriptor(templates, node);
  const auto* field = descriptor ? echo_field(*descriptor) : nullptr;
  if (field == nullptr) return std::nullopt;
  return field->name;
}

// An entry without a row never equals `key`. The node test confines the match to this template,
// since another list may use the same row key.
bool unsettled_entry(const TemplateGroup& templates, const EchoKey& entry,
                     const EchoNumbers& numbers, std::string_view key) {
  const auto& row = std::get<1>(entry);
  return numbers.unsettled && row == key && node_descriptor(templates, std::get<0>(entry));
}

}  // namespace

// Asks without changing anything, whereas row_update clears the marks it finds.
bool unsettled_row(const TemplateGroup& templates, const EchoTable& echoes, std::string_view key) {
  return std::ranges::any_of(echoes, [&](const auto& entry) {
    return unsettled_entry(templates, entry.first, entry.second, key);
  });
}

// Compares member by member at the top level: {a: 1, b: 2} against {a: 1, b: 3, c: 4} gives {b: 3,
// c: 4}. A nested list that differs anywhere is taken whole, and a member found only in `before`
// gives nothing.
json::Object changed_row(const json::Object& before, const json::Object& after) {
  json::Object out;
  for (const auto& member : after) {
    auto old = before.find(member.key());
    if (old == before.end() || old->value() != member.value()) {
      out[member.key()] = member.value();
    }
  }
  return out;
}

// Walks the template beside the wire row and records the taken number of each echoing node under
// the node's id as text. Numbers for the row itself go to `seq`; those of nested rows are written
// into the nested entries in `row`.
void row_sequences(const TemplateGroup& templates, const EchoTable& echoes, std::string_view key,
                   const std::optional<std::string>& nested_key, json::Object& row,
                   json::Object& seq) {
  for (const auto& node : templates) {
    // A partial row holds just the changed members, so a node whose member is not being sent gets
    // no number.
    if (const auto* field = echo_field(node); field && row.contains(field->name)) {
      auto found = echoes.find({node.node, std::string(key), nested_key});
      if (found != echoes.end()) seq[std::format("{}", node.node)] = found->second.taken;
    }
    // The children of a plain node still belong to the same row, so they share its keys and `seq`.
    if (!ui_nodes::list_like(node.kind)) {
      row_sequences(node.templates, echoes, key, nested_key, row, seq);
      continue;
    }
    const property::Field* items = nullptr;
    for (const auto& property : node.props) {
      if (property.name != "items") continue;
      items = std::get_if<property::Field>(&property.value);
      if (items) break;
    }
    if (items == nullptr) continue;
    auto nested = row.find(items->name);
    // The nested list is not part of this update, or holds no array, so there are no entries to
    // number.
    if (nested == row.end() || !nested->value().is_array()) continue;
    for (auto& element : nested->value().as_array()) {
      auto* entry = element.if_object();
      auto* inner_key = entry ? entry->if_contains("key") : nullptr;
      if (inner_key == nullptr || !inner_key->is_string()) continue;
      // Starts from the numbers the entry already carries, so that storing the result adds to
      // them.
      json::Object inner_seq;
      if (auto* existing = entry->if_contains("seq"); existing && existing->is_object()) {
        inner_seq = existing->as_object();
      }
      auto& inner_row = (*entry)["row"];
      std::optional<std::string> inner(std::string(inner_key->as_string()));
      if (auto* object = inner_row.if_object()) {
        row_sequences(node.templates, echoes, key, inner, *object, inner_seq);
      }
      if (!inner_seq.empty()) (*entry)["seq"] = std::move(inner_seq);
    }
  }
}

namespace {

// Tells whether an echo entry of a nested row is still needed. A member that is not bound as a
// nested list gives no ground for dropping it, so the answer is then true.
bool nested_row_survives(const ListBinding& binding, const json::Value& after,
                         const std::string& field, const std::string& nested_key) {
  auto known = std::ranges::find(binding.fields, field, &FieldDescriptor::name);
  if (known == binding.fields.end() || !known->list) return true;
  auto* object = after.if_object();
  auto* rows = object ? object->if_contains(field) : nullptr;
  // Without an array there are no nested rows left, so their entries go.
  if (rows == nullptr || !rows->is_array()) return false;
  return std::ranges::any_of(rows->as_array(), [&](const json::Value& row) {
    return row_key(row, known->list->key) == nested_key;
  });
}

}  // namespace

// Gives the "update" operation for a row present in both states, or none. It changes `echoes` even
// when it returns none, so call it once per change and send what it returns.
std::optional<json::Object> row_update(const TemplateGroup& templates, const ListBinding& binding,
                                       EchoTable& echoes, std::string_view key,
                                       const json::Value& before, const json::Value& after) {
  // Done before the marks are gathered, so an edit in a nested row that has gone does not cause a
  // resend.
  std::erase_if(echoes, [&](const auto& entry) {
    const auto& [node, row, nested] = entry.first;
    if (row != key || !nested || !node_descriptor(templates, node)) return false;
    auto field = nested_list_field(templates, node);
    return field && !nested_row_survives(binding, after, *field, *nested);
  });
  std::vector<std::string> unsettled;
  for (auto& [entry, numbers] : echoes) {
    if (!unsettled_entry(templates, entry, numbers, key)) continue;
    // The mark is used up here: the member is resent once, even if its value is the same as
    // before.
    numbers.unsettled = false;
    if (auto member = echo_member(templates, entry)) unsettled.push_back(std::move(*member));
  }
  // The wire form follows from the row alone: an equal row sends nothing, and comparing costs
  // far less than deriving both forms.
  if (before == after && unsettled.empty()) return std::nullopt;
  auto after_wire = wire_row(binding, templates, after);
  auto changed = changed_row(wire_row(binding, templates, before), after_wire);
  if (!unsettled.empty()) {
    // Rebuilt from the new wire row so that changed and unsettled members stand together in its
    // order. With b changed and a unsettled, both a and b are sent and an unchanged c is not.
    json::Object resent;
    for (const auto& member : after_wire) {
      if (changed.contains(member.key()) || std::ranges::contains(unsettled, member.key())) {
        resent[member.key()] = member.value();
      }
    }
    changed = std::move(resent);
  }
  if (changed.empty()) return std::nullopt;
  json::Object op;
  op["op"] = "update";
  op["node"] = binding.node;
  op["key"] = key;
  op["row"] = std::move(changed);
  json::Object seq;
  row_sequences(templates, echoes, key, std::nullopt, op["row"].as_object(), seq);
  if (!seq.empty()) op["seq"] = std::move(seq);
  return op;
}

// Removals come first, then one pass over the new rows emits inserts, moves and updates. A null
// array counts as empty. `kept` and the key views refer into the two arrays, so both must outlive
// the call.
json::Array keyed_diff(const std::vector<NodeDescriptor>& nodes, const ListBinding& binding,
                       EchoTable& echoes, const json::Array* before, const json::Array* after) {
  static const json::Array kEmpty;
  const auto& old_rows = before ? *before : kEmpty;
  const auto& new_rows = after ? *after : kEmpty;
  const auto& templates = templates_of(nodes, binding.node);
  const auto list = binding.node;
  json::Array ops;

  // Each new row's key, looked up once: a list of 10,000 rows is walked three times.
  std::vector<std::optional<std::string_view>> new_row_keys;
  new_row_keys.reserve(new_rows.size());
  std::unordered_set<std::string_view> new_keys;
  new_keys.reserve(new_rows.size());
  for (const auto& row : new_rows) {
    new_row_keys.push_back(row_key(row, binding.key));
    if (new_row_keys.back()) new_keys.insert(*new_row_keys.back());
  }

  // The old rows left once the removals have been applied; a row's position in `kept` is its place
  // in the host's list at that moment.
  struct Kept {
    std::string_view key;
    const json::Value* row;
  };
  std::vector<Kept> kept;
  std::unordered_map<std::string_view, std::size_t> old_position;
  old_position.reserve(old_rows.size());
  std::unordered_set<std::string> removed;
  for (const auto& row : old_rows) {
    auto key = row_key(row, binding.key);
    if (!key) continue;
    if (new_keys.contains(*key)) {
      old_position.emplace(*key, kept.size());
      kept.push_back({*key, &row});
    } else {
      ops.push_back(remove_op(list, *key));
      removed.emplace(*key);
    }
  }
  if (!removed.empty()) {
    // The node test spares other lists that happen to use the same row keys.
    std::erase_if(echoes, [&](const auto& entry) {
      const auto& [node, row, nested] = entry.first;
      return row && removed.contains(*row) && node_descriptor(templates, node);
    });
  }

  // The old positions in new order. A longest increasing run of them is already in the right
  // relative order and stays put, which keeps the number of moves smallest.
  std::vector<std::size_t> sequence;
  for (const auto& key : new_row_keys) {
    if (!key) continue;
    auto found = old_position.find(*key);
    if (found != old_position.end()) sequence.push_back(found->second);
  }
  std::vector<bool> stable(kept.size(), false);
  for (auto at : longest_increasing(sequence)) stable[sequence[at]] = true;

  // Ascending, as the cursor below needs.
  std::vector<std::size_t> to_move;
  for (std::size_t q = 0; q < kept.size(); ++q) {
    if (!stable[q]) to_move.push_back(q);
  }
  // Counts the rows still to be moved that lie before the last stable row passed. They take up
  // places in the host's list, so a target index is p plus this count.
  std::size_t pending = 0;
  std::size_t cursor = 0;
  std::unordered_set<std::string_view> moved;
  std::optional<std::size_t> last_stable;

  for (std::size_t p = 0; p < new_rows.size(); ++p) {
    const auto& row = new_rows[p];
    const auto& key = new_row_keys[p];
    if (!key) continue;
    auto found = old_position.find(*key);
    if (found == old_position.end()) {
      ops.push_back(insert_op(list, p + pending, *key, wire_row(binding, templates, row)));
      continue;
    }
    auto q = found->second;
    if (stable[q]) {
      // Passing a stable row also passes the displaced rows in front of it; those already moved no
      // longer stand there. For a, b, c to b, c, a, reaching b raises the count to 1 because a is
      // still ahead.
      for (; cursor < to_move.size() && to_move[cursor] < q; ++cursor) {
        if (!moved.contains(kept[to_move[cursor]].key)) ++pending;
      }
      last_stable = q;
    } else {
      moved.insert(*key);
      // This row was counted when a later stable row was passed, and the move takes it away. In
      // the same example a is then sent to 2 + 0.
      if (last_stable && q < *last_stable) --pending;
      ops.push_back(move_op(list, *key, p + pending));
    }
    // Follows the move, and covers stable rows too, since a row may change in content without
    // changing place.
    if (auto update = row_update(templates, binding, echoes, *key, *kept[q].row, row)) {
      ops.push_back(std::move(*update));
    }
  }
  return ops;
}

json::Object base_op(std::uint32_t node, ListBase base) {
  json::Object op;
  op["op"] = base == ListBase::back ? "back" : "aside";
  op["node"] = node;
  return op;
}

// Drops the echo entries of rows in `rows` whose key is not in `after`; a null `after` drops those
// of all keyed rows. It serves callers that replace rows without keyed_diff, which does this for
// its own removals.
void forget_rows(const std::vector<NodeDescriptor>& nodes, const ListBinding& binding,
                 EchoTable& echoes, const json::Array& rows, const json::Array* after) {
  if (echoes.empty()) return;
  std::unordered_set<std::string_view> keys;
  if (after) {
    for (const auto& row : *after) {
      if (auto key = row_key(row, binding.key)) keys.insert(*key);
    }
  }
  std::unordered_set<std::string> gone;
  for (const auto& row : rows) {
    auto key = row_key(row, binding.key);
    if (key && !keys.contains(*key)) gone.emplace(*key);
  }
  const auto& templates = templates_of(nodes, binding.node);
  std::erase_if(echoes, [&](const auto& entry) {
    const auto& [node, row, nested] = entry.first;
    return row && gone.contains(*row) && node_descriptor(templates, node);
  });
}

// Takes the rows before `from` as already shown and compares nothing: with 4 rows and a `from` of
// 2 it inserts at 2 and 3.
json::Array appended_ops(const std::vector<NodeDescriptor>& nodes, const ListBinding& binding,
                         const json::Array& rows, std::size_t from) {
  const auto& templates = templates_of(nodes, binding.node);
  json::Array ops;
  // The minimum keeps the unsigned subtraction from wrapping: 3 rows with a `from` of 5 reserve 0,
  // and the loop does not run.
  ops.reserve(rows.size() - std::min(from, rows.size()));
  for (std::size_t p = from; p < rows.size(); ++p) {
    auto key = row_key(rows[p], binding.key);
    if (!key) continue;
    ops.push_back(insert_op(binding.node, p, *key, wire_row(binding, templates, rows[p])));
  }
  return ops;
}

}  // namespace ravu::ui
