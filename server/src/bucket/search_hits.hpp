#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "model/src/search.hpp"
#include "platform/src/error.hpp"
#include "platform/src/sqlite/connection.hpp"
#include "server/src/bucket/fulltext_rank.hpp"

namespace zarno::server::bucket {

// The messages that a search finds, by row id, each with its rank: added in any order, then
// sealed before they are looked up.
class SearchHits {
 public:
  void add(std::int64_t id, std::optional<double> rank) { hits_.emplace_back(id, rank); }
  // Makes room for `hits` hits before they are added.
  void reserve(std::size_t hits) { hits_.reserve(hits); }
  // Sorts the hits by row id, each of which is added once.
  void seal();

  std::size_t size() const { return hits_.size(); }
  // The row ids, least first.
  std::vector<std::int64_t> ids() const;
  // The rank of the hit of row id `id`, itself none for an unranked hit; none when no hit has it.
  // For hits ranked later, the instances of the query's phrase in place of the rank.
  const std::optional<double>* find(std::int64_t id) const;

  // The figures that the hits' ranks are worked out with once their sizes are read, filled as
  // they are collected; empty for hits that came with their ranks.
  RankFigures& figures() { return figures_; }
  const RankFigures& figures() const { return figures_; }
  bool ranked_later() const { return figures_.rows != 0; }

 private:
  std::vector<std::pair<std::int64_t, std::optional<double>>> hits_;
  RankFigures figures_;
  // Each row id's place in `hits_` plus one, zero for none, while the ids are dense enough.
  std::vector<std::uint32_t> place_;
};

// How the hits' conversations are read from `message_conversations`: looked up one by one by row
// id, or with every message's, for a search that finds a large share of the mail.
enum class HitPlan { lookup, scan };

// The least number of hits for which their conversations are read with every message's, by the
// number of messages stored.
Result<std::int64_t> scan_threshold(sqlite::Connection& db);

// Adds the sealed hits to `grouping` with their conversations, read as `plan` says.
Result<void> group_search_hits(sqlite::Connection& db, const SearchHits& hits, HitPlan plan,
                               model::SearchGrouping& grouping);

// Adds to `db` the functions that a search's hits and the scan of every message's conversation
// are handed to (model::kCollectHit, model::kIsHit, model::kGroupHit).
Result<void> add_search_grouping(sqlite::Connection& db);

// Adds to `hits` the rows of `ids`, a statement of model::search_hit_ids, handed to the function
// that `add_search_grouping` added to `db`.
Result<void> collect_search_hits(sqlite::Connection& db, const model::SqlQuery& ids,
                                 SearchHits& hits);

// Adds to `hits` those of a single free-text term with no filter in relevance order, with the
// instances of the term in place of the ranks of the words' index and the figures to rank them.
Result<void> collect_search_frequencies(sqlite::Connection& db, std::string_view text,
                                        SearchHits& hits);

// Adds the sealed hits to `grouping` with their conversations, read with every message's by the
// function that `add_search_grouping` added to `db`; hits ranked later are ranked with the sizes
// read beside them.
Result<void> scan_search_hits(sqlite::Connection& db, const SearchHits& hits,
                              model::SearchGrouping& grouping);

}  // namespace zarno::server::bucket
