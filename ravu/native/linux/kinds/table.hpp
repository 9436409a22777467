#pragma once

#include <memory>

#include "ravu/native/linux/nodes/node.hpp"

// Tables: lists whose rows are laid out in columns under a column header, and that turn every
// row into a two-column card at compact width. Main thread only.
namespace ravu::native::kinds {

// The row template of a table, an "item" of the table's own row kind, to which the reader of the
// tree adds the table's "columns" as children. None when it cannot be made.
std::shared_ptr<nodes::Node> table_row_new(nodes::Node& table);

}  // namespace ravu::native::kinds
