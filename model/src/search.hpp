#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/src/list_order.hpp"
#include "model/src/sql_query.hpp"
#include "platform/src/error.hpp"

namespace zarno::model {

// The SQL of searches. Every function here is pure; any thread may call them.

// The inner statement of a search (one row per matching message, with a `rank` column), the
// ORDER BY keys for the outer statement over the alias `r`, and the parameters.
struct SearchSource {
  std::string sql;
  std::string order;
  std::vector<std::string> params;
};

// The messages that match the search text and the filter, with `columns` (SQL over `m`) in the
// SELECT list. A single free-text word or phrase is searched in the full-text indexes and ranked;
// anything else is a plain condition. None for a blank text. Fails for the unread order, for
// relevance without a free-text term, and for a text or filter that does not parse.
Result<std::optional<SearchSource>> search_source(std::string_view text, std::string_view columns,
                                                  ListOrder order, std::string_view filter);

// One page of search results grouped by conversation, in the 15 columns of a view page: each
// conversation shows its newest matching message and counts its matching messages. A 16th,
// `total`, is the number of conversations of the whole search, in every row.
Result<std::optional<SqlQuery>> search_window(std::string_view text, ListOrder order,
                                              std::string_view filter, std::uint32_t offset,
                                              std::uint32_t limit);

// Whether the search has a total: a text that is a single free-text term. Fails for a text that
// does not parse.
Result<bool> search_counted(std::string_view text);

// The number of conversations that a full-text search matches (one row, column `count`). None
// for a blank text and for a text that is not a single free-text term, which has no total.
Result<std::optional<SqlQuery>> search_count(std::string_view text, std::string_view filter);

}  // namespace zarno::model
