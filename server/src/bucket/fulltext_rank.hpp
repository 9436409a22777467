#pragma once

#include "model/src/search.hpp"
#include "platform/src/error.hpp"
#include "platform/src/sqlite/connection.hpp"

namespace zarno::server::bucket {

// Adds to the full-text tables of `db` the rank of a hit that the search's statements call as
// model::kHitRank(messages_fts, sizes), with the hit's column sizes in tokens, the `sz` of its row
// in `messages_fts_docsize`. Its value is the one the table's own `rank` gives (bm25, every column
// weighted alike, smaller for a better match), but the sizes come from the statement's join, which
// reads them in the hits' order, where the table's rank looks each hit's sizes up with a statement
// of its own.
Result<void> add_fulltext_rank(platform::sqlite::Connection& db);

}  // namespace zarno::server::bucket
