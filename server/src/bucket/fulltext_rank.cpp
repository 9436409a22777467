#include "server/src/bucket/fulltext_rank.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <sqlite3.h>

namespace zarno::server::bucket {
namespace {

// The weights of bm25 as the full-text tables use them.
constexpr double kTermSaturation = 1.2;
constexpr double kLengthWeight = 0.75;
// The least weight of a phrase, for one found in more than half of the rows.
constexpr double kLeastPhraseWeight = 1e-6;

// What every hit of one query shares, worked out at its first hit: the mean size of a row in
// tokens and each phrase's weight by the rows it is found in; and room for a hit's counts.
struct QueryFigures {
  double mean_size = 0;
  std::vector<double> phrase_weights;
  std::vector<double> counts;
};

int count_row(const Fts5ExtensionApi*, Fts5Context*, void* rows) {
  ++*static_cast<sqlite3_int64*>(rows);
  return SQLITE_OK;
}

// Frees the figures that the query hands back.
void drop_figures(void* figures) {
  std::unique_ptr<QueryFigures> owned(static_cast<QueryFigures*>(figures));
}

// The query's figures, worked out once and kept with the query; null with `status` set when the
// index cannot be read.
QueryFigures* query_figures(const Fts5ExtensionApi* api, Fts5Context* match, int& status) {
  if (auto* kept = static_cast<QueryFigures*>(api->xGetAuxdata(match, 0))) return kept;
  sqlite3_int64 rows = 0;
  sqlite3_int64 tokens = 0;
  status = api->xRowCount(match, &rows);
  if (status == SQLITE_OK) status = api->xColumnTotalSize(match, -1, &tokens);
  if (status != SQLITE_OK) return nullptr;
  auto figures = std::make_unique<QueryFigures>();
  figures->mean_size = static_cast<double>(tokens) / static_cast<double>(rows);
  const int phrases = api->xPhraseCount(match);
  for (int phrase = 0; phrase < phrases; ++phrase) {
    sqlite3_int64 found = 0;
    status = api->xQueryPhrase(match, phrase, &found, count_row);
    if (status != SQLITE_OK) return nullptr;
    const double weight = std::log((static_cast<double>(rows) - static_cast<double>(found) + 0.5) /
                                   (static_cast<double>(found) + 0.5));
    figures->phrase_weights.push_back(weight <= 0.0 ? kLeastPhraseWeight : weight);
  }
  figures->counts.assign(figures->phrase_weights.size(), 0.0);
  // The query owns the figures from here on, and frees them itself when it cannot keep them.
  QueryFigures* kept = figures.release();
  status = api->xSetAuxdata(match, kept, drop_figures);
  return status == SQLITE_OK ? kept : nullptr;
}

// The sum of the column sizes written one after the other as SQLite's variable-length integers,
// or none when the bytes end inside one.
std::optional<std::int64_t> size_sum(const unsigned char* bytes, int length) {
  std::int64_t sum = 0;
  std::uint64_t value = 0;
  int in_value = 0;
  for (int at = 0; at < length; ++at) {
    const unsigned char byte = bytes[at];
    if (in_value == 8) {
      value = (value << 8) | byte;
    } else {
      value = (value << 7) | (byte & 0x7f);
    }
    if ((byte & 0x80) == 0 || in_value == 8) {
      sum += static_cast<std::int64_t>(value);
      value = 0;
      in_value = 0;
    } else {
      ++in_value;
    }
  }
  if (in_value != 0) return std::nullopt;
  return sum;
}

void hit_rank(const Fts5ExtensionApi* api, Fts5Context* match, sqlite3_context* result, int count,
              sqlite3_value** arguments) {
  if (count != 1 || sqlite3_value_type(arguments[0]) != SQLITE_BLOB) {
    sqlite3_result_error(result, "the rank of a hit takes the table and the hit's column sizes",
                         -1);
    return;
  }
  const auto size = size_sum(static_cast<const unsigned char*>(sqlite3_value_blob(arguments[0])),
                             sqlite3_value_bytes(arguments[0]));
  if (!size) {
    sqlite3_result_error(result, "a hit's column sizes end inside a number", -1);
    return;
  }
  int status = SQLITE_OK;
  QueryFigures* figures = query_figures(api, match, status);
  if (figures == nullptr) {
    sqlite3_result_error_code(result, status);
    return;
  }
  std::ranges::fill(figures->counts, 0.0);
  int instances = 0;
  status = api->xInstCount(match, &instances);
  for (int at = 0; status == SQLITE_OK && at < instances; ++at) {
    int phrase = 0;
    int column = 0;
    int offset = 0;
    status = api->xInst(match, at, &phrase, &column, &offset);
    if (status == SQLITE_OK) figures->counts[static_cast<std::size_t>(phrase)] += 1.0;
  }
  if (status != SQLITE_OK) {
    sqlite3_result_error_code(result, status);
    return;
  }
  const double length = static_cast<double>(*size);
  double score = 0.0;
  for (std::size_t phrase = 0; phrase < figures->counts.size(); ++phrase) {
    const double found = figures->counts[phrase];
    score += figures->phrase_weights[phrase] *
             ((found * (kTermSaturation + 1.0)) /
              (found + kTermSaturation *
                           (1 - kLengthWeight + kLengthWeight * length / figures->mean_size)));
  }
  sqlite3_result_double(result, -1.0 * score);
}

}  // namespace

Result<void> add_fulltext_rank(platform::sqlite::Connection& db) {
  return db.add_fulltext_function(model::kHitRank, hit_rank);
}

}  // namespace zarno::server::bucket
