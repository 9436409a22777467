#include "server/src/bucket/fulltext_rank.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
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

// What every hit of one query shares, worked out at its first hit, and room for a hit's counts.
struct QueryFigures {
  RankFigures shared;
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
  figures->shared.mean_size = static_cast<double>(tokens) / static_cast<double>(rows);
  const int phrases = api->xPhraseCount(match);
  for (int phrase = 0; phrase < phrases; ++phrase) {
    sqlite3_int64 found = 0;
    status = api->xQueryPhrase(match, phrase, &found, count_row);
    if (status != SQLITE_OK) return nullptr;
    figures->shared.phrase_weights.push_back(phrase_weight(rows, found));
  }
  figures->counts.assign(figures->shared.phrase_weights.size(), 0.0);
  // The query owns the figures from here on, and frees them itself when it cannot keep them.
  QueryFigures* kept = figures.release();
  status = api->xSetAuxdata(match, kept, drop_figures);
  return status == SQLITE_OK ? kept : nullptr;
}

// Counts each phrase's instances in the hit into the figures' room for them.
int count_instances(const Fts5ExtensionApi* api, Fts5Context* match, QueryFigures& figures) {
  std::ranges::fill(figures.counts, 0.0);
  int instances = 0;
  int status = api->xInstCount(match, &instances);
  for (int at = 0; status == SQLITE_OK && at < instances; ++at) {
    int phrase = 0;
    int column = 0;
    int offset = 0;
    status = api->xInst(match, at, &phrase, &column, &offset);
    if (status == SQLITE_OK) figures.counts[static_cast<std::size_t>(phrase)] += 1.0;
  }
  return status;
}

void hit_rank(const Fts5ExtensionApi* api, Fts5Context* match, sqlite3_context* result, int count,
              sqlite3_value** arguments) {
  if (count != 1 || sqlite3_value_type(arguments[0]) != SQLITE_BLOB) {
    sqlite3_result_error(result, "the rank of a hit takes the table and the hit's column sizes",
                         -1);
    return;
  }
  const auto size =
      docsize_total({static_cast<const unsigned char*>(sqlite3_value_blob(arguments[0])),
                     static_cast<std::size_t>(sqlite3_value_bytes(arguments[0]))});
  if (!size) {
    sqlite3_result_error(result, "a hit's column sizes end inside a number", -1);
    return;
  }
  int status = SQLITE_OK;
  QueryFigures* figures = query_figures(api, match, status);
  if (figures != nullptr) status = count_instances(api, match, *figures);
  if (figures == nullptr || status != SQLITE_OK) {
    sqlite3_result_error_code(result, status);
    return;
  }
  sqlite3_result_double(result,
                        hit_rank_of(figures->shared, figures->counts, static_cast<double>(*size)));
}

// kHitFrequency(messages_fts, figures): the instances of the query's one phrase in the hit. The
// bound figures take the table's row count and mean size at the first hit and count the hits, so
// that the phrase's weight is worked out from them once every hit is read, rather than from a
// pass of its own over the phrase's rows.
void hit_frequency(const Fts5ExtensionApi* api, Fts5Context* match, sqlite3_context* result,
                   int count, sqlite3_value** arguments) {
  auto* out = count == 1 ? static_cast<RankFigures*>(sqlite3_get_auxdata(result, 0)) : nullptr;
  if (out == nullptr && count == 1) {
    out = static_cast<RankFigures*>(sqlite3_value_pointer(arguments[0], kRankFiguresType));
    if (out != nullptr) sqlite3_set_auxdata(result, 0, out, nullptr);
  }
  if (out == nullptr || api->xPhraseCount(match) != 1) {
    sqlite3_result_error(result, "the frequency of a hit takes the table, one phrase and figures",
                         -1);
    return;
  }
  int status = SQLITE_OK;
  if (out->rows == 0) {
    sqlite3_int64 rows = 0;
    sqlite3_int64 tokens = 0;
    status = api->xRowCount(match, &rows);
    if (status == SQLITE_OK) status = api->xColumnTotalSize(match, -1, &tokens);
    out->rows = rows;
    out->mean_size = static_cast<double>(tokens) / static_cast<double>(rows);
  }
  int instances = 0;
  if (status == SQLITE_OK) status = api->xInstCount(match, &instances);
  if (status != SQLITE_OK) {
    sqlite3_result_error_code(result, status);
    return;
  }
  ++out->hits;
  sqlite3_result_double(result, static_cast<double>(instances));
}

}  // namespace

double phrase_weight(std::int64_t rows, std::int64_t found) {
  const double weight = std::log((static_cast<double>(rows) - static_cast<double>(found) + 0.5) /
                                 (static_cast<double>(found) + 0.5));
  return weight <= 0.0 ? kLeastPhraseWeight : weight;
}

double hit_rank_of(const RankFigures& figures, std::span<const double> counts, double size) {
  double score = 0.0;
  for (std::size_t phrase = 0; phrase < counts.size(); ++phrase) {
    const double found = counts[phrase];
    score += figures.phrase_weights[phrase] *
             ((found * (kTermSaturation + 1.0)) /
              (found +
               kTermSaturation * (1 - kLengthWeight + kLengthWeight * size / figures.mean_size)));
  }
  return -1.0 * score;
}

// The sizes are written one after the other as SQLite's variable-length integers.
std::optional<std::int64_t> docsize_total(std::span<const unsigned char> sz) {
  std::int64_t sum = 0;
  std::uint64_t value = 0;
  int in_value = 0;
  for (const unsigned char byte : sz) {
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

Result<void> add_fulltext_rank(platform::sqlite::Connection& db) {
  TRY(db.add_fulltext_function(model::kHitRank, hit_rank));
  return db.add_fulltext_function(model::kHitFrequency, hit_frequency);
}

}  // namespace zarno::server::bucket
