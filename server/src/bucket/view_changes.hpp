#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "model/src/workflow.hpp"
#include "platform/src/error.hpp"
#include "platform/src/sqlite/connection.hpp"

// Carrying a view's new name, or its removal, into everything in the bucket that names it. The
// functions that take a connection run inside the caller's transaction, on its thread; the others
// are pure and any thread may call them.
namespace zarno::server::bucket {

// Old view name, new view name. The first pair for a name wins.
using ViewRename = std::pair<std::string, std::string>;

// Stores a workflow document under its name.
Result<void> store_workflow(sqlite::Connection& db, std::string_view name,
                            std::string_view document);

// The query text with the views that its `view:`, `route:` and landing-tag words name renamed;
// everything between the words is kept as it was, and quoted phrases are left alone.
std::string rewrite_view_query(std::string_view query, std::span<const ViewRename> renames);

// Rewrites every stored reference to the old names: the active workflow document, routes,
// landing tags, rules, the preference lists and queued actions. `renames` is not empty.
Result<void> rewrite_view_names(sqlite::Connection& db, std::span<const ViewRename> renames);

// Stores the workflow, from which the named views are gone, and forgets every reference to them:
// routes into them, their landing tags and their places in the preference lists. Inside the
// caller's write.
Result<void> store_removed_views(sqlite::Connection& db, const model::Workflow& workflow,
                                 std::span<const std::string> names);

// Stores the workflow and carries each rename into everything that names the old view; a pair
// of equal names changes nothing. Inside the caller's write.
Result<void> store_renamed_views(sqlite::Connection& db, const model::Workflow& workflow,
                                 std::span<const ViewRename> renames);

// Renames the views in the "notify_views" and "badge_views" preference lists, after dropping
// `removed` from them.
Result<void> update_view_preferences(sqlite::Connection& db, std::span<const ViewRename> renames,
                                     std::optional<std::string_view> removed);

// Gives three built-in views of older files their present names, moving aside a view that has
// the new name already.
Result<void> rename_builtin_views(sqlite::Connection& db);

}  // namespace zarno::server::bucket
