#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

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

// What every hit of one full-text query shares in its rank: the mean size of a row in tokens and
// each phrase's weight by the rows it is found in. Filled by model::kHitFrequency, the table's
// number of rows and the number of hits are counted first, then the weight worked out.
struct RankFigures {
  double mean_size = 0;
  std::vector<double> phrase_weights;
  std::int64_t rows = 0;
  std::int64_t hits = 0;
};

// The weight of a phrase found in `found` of the table's `rows` rows.
double phrase_weight(std::int64_t rows, std::int64_t found);

// The rank of a hit of `counts` instances of each phrase in a row of `size` tokens, as
// model::kHitRank gives it.
double hit_rank_of(const RankFigures& figures, std::span<const double> counts, double size);

// The total of the column sizes in the `sz` of a row of `messages_fts_docsize`, or none when the
// bytes end inside a number.
std::optional<std::int64_t> docsize_total(std::span<const unsigned char> sz);

// The name under which a statement binds the figures that model::kHitFrequency fills.
inline constexpr const char* kRankFiguresType = "search rank figures";

}  // namespace zarno::server::bucket
