#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "ravu/native/linux/nodes/node.hpp"

// Row instances: the subtree of widgets a list, table or repeat node shows for one row, made from
// the template definitions and the row's item, kept in step with row updates, and protected by
// echo sequences against older updates that cross what the user typed. The row owner kinds call
// these; main thread only.
namespace ravu::native::nodes {

using Nodes = std::span<const std::shared_ptr<Node>>;

// Builds the instance of a definition for one row (its children too, unless the definition owns
// rows of its own) and mounts it when the parent is mounted and shows it. Null on failure, with
// nothing left behind.
std::shared_ptr<Node> instantiate(Node& definition, const json::Object* item, std::string_view key,
                                  Node* owner, Node* parent);

// Re-derives the props of instances from their definitions and the item, walking both lists in
// step. With `compare`, an instance whose props would not change keeps them, and is refreshed only
// when its kind's widgets depend on more than its props.
bool update_instance(Nodes instances, Nodes definitions, const json::Object* item, bool compare);

// Merges one row's changes into its item, skipping a change of an echoed field when the row has
// seen a newer edit of it, then updates the row's instances (none when it has no widgets yet) and
// keeps their typed values.
bool update_row(Nodes definitions, Nodes instances, json::Object& item, json::Object& sequences,
                const json::Value& changes, const json::Value* change_sequences);

// Writes values that the user typed into a row's controls, newer than the row knows, back into
// the item; otherwise the node takes the row's sequence. Says whether it wrote into the item.
bool sync_row_echoes(Nodes instances, json::Object& item, json::Object& sequences);

// Gives the row's instances a new key: their accessible boxes get ids built from it and their
// echo sequences start again.
void rekey_instance(Nodes instances, std::string_view key);

// The props a definition's props give for an item: every field reference {"field": F} becomes a
// copy of item[F] (null when missing); all else is copied.
json::Object props_for_row(const json::Object& definition_props, const json::Object* item);

}  // namespace ravu::native::nodes
