#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/src/json/value.hpp"
#include "ravu/core/ui/descriptor.hpp"
#include "ravu/core/ui/rows.hpp"

// The row operations that turn the list the host shows into the list the application stored:
// removals, the fewest moves (rows outside one longest increasing subsequence), insertions and
// updates of changed members only. Pure functions over their arguments; the runtime calls them
// under its lock.
namespace ravu::ui {

// (node, row key, nested row key) of an edited value, for the echo sequence table.
using EchoKey = std::tuple<std::uint32_t, std::optional<std::string>, std::optional<std::string>>;
// For each edited value: the highest sequence number the host reported, and the one the
// application had taken in when it last set the value, which a set of it carries. A value set
// before an edit is older than that edit, however late it leaves, and the host keeps what was
// typed since.
// A toggle in a row that the person flipped is `unsettled` until an update of its row carries what
// the application holds, which the next setting of the row sends even when the row is unchanged.
struct EchoNumbers {
  std::uint64_t reported = 0;
  std::uint64_t taken = 0;
  bool unsettled = false;
};
using EchoTable = std::map<EchoKey, EchoNumbers>;

// The operations for one binding from `before` (the rows the host holds) to `after`; either may
// be absent, meaning no rows. Both are in canonical form. Prunes the echo entries of removed rows.
platform::json::Array keyed_diff(const std::vector<NodeDescriptor>& nodes,
                                 const ListBinding& binding, EchoTable& echoes,
                                 const platform::json::Array* before,
                                 const platform::json::Array* after);

// The operation that sets the node's rows aside, or puts them back.
platform::json::Object base_op(std::uint32_t node, ListBase base);

// Forgets the echo entries of rows of `rows`, among the binding's templates, whose keys `after`
// does not hold: the host holds them no more.
void forget_rows(const std::vector<NodeDescriptor>& nodes, const ListBinding& binding,
                 EchoTable& echoes, const platform::json::Array& rows,
                 const platform::json::Array* after);

// The insertions for one binding of the rows of `rows` from position `from` on, which the host
// does not hold yet, below the rows it holds.
platform::json::Array appended_ops(const std::vector<NodeDescriptor>& nodes,
                                   const ListBinding& binding, const platform::json::Array& rows,
                                   std::size_t from);

// The update of one row whose wire members changed, or none; with "seq" for the edited fields. The
// members behind the row's unsettled toggles go too, changed or not, and settle them.
std::optional<platform::json::Object> row_update(const TemplateGroup& templates,
                                                 const ListBinding& binding, EchoTable& echoes,
                                                 std::string_view key,
                                                 const platform::json::Value& before,
                                                 const platform::json::Value& after);

// The members of `after` that are absent from `before` or differ, in the order of `after`.
platform::json::Object changed_row(const platform::json::Object& before,
                                   const platform::json::Object& after);

// Whether the row with that key holds a toggle of the templates that the person flipped and that
// no update has settled since.
bool unsettled_row(const TemplateGroup& templates, const EchoTable& echoes, std::string_view key);

// Adds the sequence numbers of the row's edited fields to `seq` (and to nested rows' own "seq").
void row_sequences(const TemplateGroup& templates, const EchoTable& echoes, std::string_view key,
                   const std::optional<std::string>& nested_key, platform::json::Object& row,
                   platform::json::Object& seq);

}  // namespace ravu::ui
