/*
 * Keeps an ordered list of keyed rows, each with the node tree built from the row template, and
 * changes it along two paths. A batch of operations edits single rows by key, and a repeat that is
 * itself part of a row is handed a whole item list, against which the present rows are matched.
 * Both paths use the same insert, move, update and remove helpers, which keep the list and the
 * placed widgets in step. The list lives in the node's kept state, and keys in it are unique
 * because an insert refuses one that is already there.
 */
#include <algorithm>
#include <memory>

#include "ravu/native/linux/kinds/families.hpp"
#include "ravu/native/linux/nodes/batch_text.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/layout.hpp"
#include "ravu/native/linux/nodes/rows.hpp"
#include "ravu/native/linux/nodes/tree.hpp"

// The repeat node: its row template once per keyed row, with no widget of its own; the rows'
// widgets take their places in the repeat's layout parent, in row order.
namespace ravu::native::kinds {
namespace {

using nodes::get_string;
using nodes::member;
using nodes::Node;

struct RepeatRow {
  std::string key;
  json::Object data;
  // Empty on insert; handed to update_row together with an update's "seq".
  json::Object sequences;
  // Null while insert is still building it, so the readers of the list check it first.
  std::shared_ptr<Node> instance;
};

// The repeat's rows, kept for the node's life.
struct RepeatState : nodes::KindState {
  std::vector<RepeatRow> rows;

  // Returns the row's index, or -1 when no row has the key.
  std::ptrdiff_t find(std::string_view key) const {
    auto found = std::ranges::find(rows, key, &RepeatRow::key);
    return found == rows.end() ? -1 : found - rows.begin();
  }
};

// The definition rows are made from: the first of the repeat's own, or of its definition's when
// the repeat is itself part of a row.
nodes::Nodes row_templates(Node& repeat) {
  auto& templates =
      repeat.definition != nullptr ? repeat.definition->definitions : repeat.definitions;
  // With no template the count is 0 and the result is empty, which the callers test for.
  return nodes::Nodes(templates).first(std::min<std::size_t>(templates.size(), 1));
}

Node* row_template(Node& repeat) {
  auto templates = row_templates(repeat);
  return templates.empty() ? nullptr : templates.front().get();
}

// Weighted layouts recount when a row comes or goes.
void recount(Node& repeat) {
  // A template with no grow weight takes no part in the weighting, so its parent is left alone.
  auto* definition = row_template(repeat);
  if (definition == nullptr || nodes::grow_weight(*definition) <= 0) return;
  if (auto* parent = nodes::layout_parent(repeat)) nodes::refresh(*parent);
}

// An index equal to the row count appends. A row that is not an object, an index past the end, a
// key already present or a missing template gives false and leaves the list as it was.
bool insert(Node& repeat, RepeatState& state, std::size_t index, std::string_view key,
            const json::Value* row) {
  if (row == nullptr || !row->is_object() || index > state.rows.size() || state.find(key) >= 0) {
    return false;
  }
  auto* definition = row_template(repeat);
  if (definition == nullptr) return false;
  // The row enters the list before it is built, so that the instance is made from the data the
  // list holds; if building fails the row is taken out again.
  auto at = state.rows.insert(state.rows.begin() + static_cast<std::ptrdiff_t>(index),
                              RepeatRow{std::string(key), row->get_object(), {}, nullptr});
  auto instance = nodes::instantiate(*definition, &at->data, key, &repeat, &repeat);
  if (!instance) {
    state.rows.erase(at);
    return false;
  }
  at->instance = std::move(instance);
  if (at->instance->mounted) nodes::place(*at->instance);
  return true;
}

// The row leaves the list before its widgets are unmounted, so repeat_instances no longer reports
// it meanwhile.
void remove(RepeatState& state, std::size_t index) {
  auto row = std::move(state.rows[index]);
  state.rows.erase(state.rows.begin() + static_cast<std::ptrdiff_t>(index));
  if (row.instance) nodes::unmount(*row.instance);
}

// `to` is the row's index after the move, counted with the row already taken out: in a, b, c, d a
// move from 0 to 2 leaves b, c, d and then gives b, c, a, d. It must therefore be below the row
// count.
void move(RepeatState& state, std::size_t from, std::size_t to) {
  if (from == to) return;
  auto row = std::move(state.rows[from]);
  state.rows.erase(state.rows.begin() + static_cast<std::ptrdiff_t>(from));
  state.rows.insert(state.rows.begin() + static_cast<std::ptrdiff_t>(to), std::move(row));
  auto& moved = state.rows[to];
  if (moved.instance && moved.instance->mounted) nodes::place(*moved.instance);
}

bool update(Node& repeat, RepeatRow& row, const json::Value& changes,
            const json::Value* sequences) {
  auto templates = row_templates(repeat);
  if (templates.empty()) return false;
  nodes::Nodes instance;
  // A view of one instance to go with the one template; it stays empty when the row has none.
  if (row.instance) instance = nodes::Nodes(&row.instance, 1);
  return nodes::update_row(templates, instance, row.data, row.sequences, changes, sequences);
}

// Applies the operations in order and returns an error text at the first bad one; those before it
// stay applied. An operation on a known key that is named neither "insert", "remove" nor "move" is
// taken as an update.
std::optional<std::string> repeat_rows(Node& repeat, nodes::RowOps ops) {
  auto& state = repeat.kept_as<RepeatState>();
  for (const auto& value : ops) {
    const auto* op = value.if_object();
    auto name = op == nullptr ? std::nullopt : get_string(*op, "op");
    auto key = op == nullptr ? std::nullopt : get_string(*op, "key");
    if (name == "insert") {
      auto index = nodes::as_u32(member(*op, "index"));
      auto row = nodes::insert_row(*op);
      if (!key || !index || !insert(repeat, state, *index, *key, row ? &*row : nullptr)) {
        return "invalid repeat insert";
      }
      recount(repeat);
      continue;
    }
    // A value that is not an object has no key and ends here, so `op` is not null below.
    auto at = key ? state.find(*key) : -1;
    if (at < 0) return "invalid repeat row key";
    auto position = static_cast<std::size_t>(at);
    if (name == "remove") {
      remove(state, position);
      recount(repeat);
    } else if (name == "move") {
      auto index = nodes::as_u32(member(*op, "index"));
      if (!index || *index >= state.rows.size()) return "invalid repeat move";
      move(state, position, *index);
    } else {
      const auto* changes = member(*op, "row");
      if (changes == nullptr ||
          !update(repeat, state.rows[position], *changes, member(*op, "seq"))) {
        return "invalid repeat update";
      }
    }
  }
  return std::nullopt;
}

// A repeat inside a row takes its whole row list from "items".
void repeat_update(Node& repeat) {
  if (repeat.definition == nullptr) return;
  const auto* items = member(repeat.props, "items");
  if (items == nullptr || !items->is_array()) return;
  auto& state = repeat.kept_as<RepeatState>();
  // Rows before the cursor already match the list. With rows a, b, c and items c, a, d: c moves to
  // 0, a is already at 1, d is inserted at 2, and b, left behind the cursor, is removed at the
  // end.
  std::size_t cursor = 0;
  for (const auto& entry : items->get_array()) {
    const auto* fields = entry.if_object();
    auto key = fields == nullptr ? std::nullopt : get_string(*fields, "key");
    if (!key) continue;
    const auto* row = member(*fields, "row");
    auto at = state.find(*key);
    if (at < 0) {
      if (insert(repeat, state, cursor, *key, row)) ++cursor;
      continue;
    }
    auto position = static_cast<std::size_t>(at);
    // A position before the cursor means the key came earlier in the same list, and the first
    // entry stands. A known row whose entry has no object is not advanced over, so it is removed
    // at the end unless a later entry claims it.
    if (position < cursor || row == nullptr || !row->is_object()) continue;
    update(repeat, state.rows[position], *row, member(*fields, "seq"));
    move(state, position, cursor);
    ++cursor;
  }
  while (state.rows.size() > cursor) remove(state, state.rows.size() - 1);
  // Once for the whole list, where repeat_rows recounts after each insert and remove.
  recount(repeat);
}

void repeat_instances(Node& repeat, std::vector<Node*>& out) {
  // No state means no rows have been taken yet, so nothing is reported.
  auto* state = static_cast<RepeatState*>(repeat.kept.get());
  if (state == nullptr) return;
  for (auto& row : state->rows) {
    if (row.instance) out.push_back(row.instance.get());
  }
}

void repeat_free(Node& repeat) { repeat.kept.reset(); }

}  // namespace

const nodes::Kind repeat_kind{
    .name = "repeat",
    .update = repeat_update,
    .free = repeat_free,
    .rows = repeat_rows,
    .instances = repeat_instances,
};

}  // namespace ravu::native::kinds
