#include <algorithm>
#include <format>

#include "model/src/files.hpp"
#include "model/src/search.hpp"
#include "model/src/view_listing.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/bucket/mapping.hpp"
#include "server/src/bucket/query_count.hpp"
#include "server/src/bucket/search_hits.hpp"
#include "server/src/bucket/view_message.hpp"

namespace zarno::server::bucket {

Result<std::int64_t> query_count(sqlite::Connection& db, model::SqlQuery query) {
  auto count = TRY(db.optional<std::int64_t>(query.sql, query.params));
  return count.value_or(0);
}

namespace {

// A search finding more than one message in this many reads every message's conversation by row
// id in turn rather than looking its hits up one by one: a look-up costs about four steps of the
// reading.
constexpr std::int64_t kScanShare = 4;

}  // namespace

void SearchHits::seal() {
  // The words' index gives its hits in row id order, and they are most of them.
  if (!std::ranges::is_sorted(hits_, {}, &std::pair<std::int64_t, std::optional<double>>::first)) {
    std::ranges::sort(hits_, {}, &std::pair<std::int64_t, std::optional<double>>::first);
  }
  place_.clear();
  if (hits_.empty()) return;
  const std::int64_t least = hits_.front().first;
  const std::int64_t most = hits_.back().first;
  if (least < 0 || most > 16 * static_cast<std::int64_t>(hits_.size()) + 4096) return;
  place_.assign(static_cast<std::size_t>(most) + 1, 0);
  for (std::size_t at = 0; at < hits_.size(); ++at) {
    place_[static_cast<std::size_t>(hits_[at].first)] = static_cast<std::uint32_t>(at + 1);
  }
}

std::vector<std::int64_t> SearchHits::ids() const {
  std::vector<std::int64_t> ids;
  ids.reserve(hits_.size());
  for (const auto& hit : hits_) ids.push_back(hit.first);
  return ids;
}

const std::optional<double>* SearchHits::find(std::int64_t id) const {
  if (!place_.empty()) {
    if (id < 0 || static_cast<std::size_t>(id) >= place_.size()) return nullptr;
    const std::uint32_t at = place_[static_cast<std::size_t>(id)];
    return at == 0 ? nullptr : &hits_[at - 1].second;
  }
  const auto found = std::ranges::lower_bound(
      hits_, id, {}, &std::pair<std::int64_t, std::optional<double>>::first);
  return found != hits_.end() && found->first == id ? &found->second : nullptr;
}

Result<std::int64_t> scan_threshold(sqlite::Connection& db) {
  // The greatest row id stands for the number of messages; it is read from the end of the table.
  const auto most = TRY(db.optional<std::int64_t>("SELECT max(id) FROM messages")).value_or(0);
  return std::max<std::int64_t>(64, most / kScanShare + 1);
}

Result<void> group_search_hits(sqlite::Connection& db, const SearchHits& hits, HitPlan plan,
                               model::SearchGrouping& grouping) {
  if (hits.size() == 0) return {};
  // Hits ranked later need the sizes that only the scan reads beside their conversations.
  if (plan == HitPlan::lookup && !hits.ranked_later()) {
    const auto query = model::search_conversations(hits.ids());
    return db.visit(query.sql, sqlite::arguments(query.params),
                    [&](const sqlite::Row& row) -> Result<bool> {
                      const std::int64_t id = TRY(row.integer(3));
                      const auto* rank = hits.find(id);
                      if (rank == nullptr) return true;
                      grouping.add({.conversation = TRY(row.integer(0)),
                                    .message_id = TRY(row.text_view(1)),
                                    .date = TRY(row.get<std::optional<std::int64_t>>(2)),
                                    .id = id,
                                    .rank = *rank});
                      return true;
                    });
  }
  return scan_search_hits(db, hits, grouping);
}

}  // namespace zarno::server::bucket

namespace zarno::server {
namespace {

constexpr int kPageCountColumn = 9;
constexpr int kPageStateColumn = 10;

// Dates more than a day ahead are taken for clock errors and do not count as the newest.
constexpr std::string_view kLatestMemberDate =
    "SELECT vm.date FROM view_members vm WHERE vm.view = ?1 AND vm.date IS NOT NULL "
    "AND vm.date <= CAST(strftime('%s', 'now') AS INTEGER) + 86400 {} "
    "ORDER BY vm.date IS NULL, vm.date DESC LIMIT 1";

constexpr std::string_view kUnseen =
    "AND NOT EXISTS (SELECT 1 FROM seen s WHERE s.message_id = vm.message_id)";

Result<std::vector<model::ViewMessage>> page_rows(sqlite::Connection& db,
                                                  const model::SqlQuery& query) {
  std::vector<model::ViewMessage> rows;
  TRY(db.visit(query.sql, sqlite::arguments(query.params),
               [&](const sqlite::Row& row) -> Result<bool> {
                 auto count = TRY(row.integer(kPageCountColumn));
                 rows.push_back(TRY(bucket::view_message(row, count, kPageStateColumn)));
                 return true;
               }));
  return rows;
}

}  // namespace

Result<std::vector<model::ViewMessage>> Bucket::view_window(std::string_view view,
                                                            model::ListOrder order,
                                                            std::string_view filter,
                                                            std::uint32_t offset,
                                                            std::uint32_t limit) {
  const auto query = TRY(model::view_window(view, order, filter, offset, limit));
  // A row's snippet and conversation are stored after the message's body, so a page walks the
  // body of every message it lists, and a long list all of theirs: read through the mapping,
  // those pages, which nothing reads again, would stay in memory while the connection is kept.
  // The page is read from the file, and the mapping is back for the reads after it.
  TRY(bucket::map_file(db_, 0));
  auto rows = page_rows(db_, query);
  TRY(bucket::map_file(db_, bucket::kMappedBytes));
  return rows;
}

Result<std::int64_t> Bucket::view_count(std::string_view view, std::string_view filter) {
  return bucket::query_count(db_, TRY(model::view_count(view, filter)));
}

Result<std::int64_t> Bucket::view_unread(std::string_view view) {
  auto query = model::view_counts(view);
  auto counts = TRY(db_.optional<std::int64_t, std::int64_t, std::int64_t, std::int64_t>(
      query.sql, query.params));
  return counts ? std::get<2>(*counts) : 0;
}

Result<LatestDates> Bucket::view_latest(std::string_view view) {
  LatestDates dates;
  dates.latest = TRY(db_.optional<std::int64_t>(std::format(kLatestMemberDate, ""), view));
  dates.latest_unread =
      TRY(db_.optional<std::int64_t>(std::format(kLatestMemberDate, kUnseen), view));
  return dates;
}

Result<std::map<std::string, ViewCounts>> Bucket::all_view_counts(const model::Workflow& workflow) {
  std::map<std::string, bool> threads;
  for (const auto& view : model::materialised_views(workflow)) {
    threads.insert_or_assign(view.name, view.threads);
  }
  constexpr std::string_view kLatest =
      "(SELECT vm.date FROM view_members vm WHERE vm.view = names.key AND (vm.date IS NULL) = 0 "
      "AND vm.date <= CAST(strftime('%s', 'now') AS INTEGER) + 86400 {} "
      "ORDER BY vm.date DESC LIMIT 1)";
  auto sql = std::format(
      "SELECT names.key, "
      "COALESCE(CASE WHEN names.value THEN c.threads ELSE c.attachments END, 0), "
      "COALESCE(c.unread_threads, 0), {}, CASE WHEN c.unread_threads > 0 THEN {} END "
      "FROM json_each(?1) names LEFT JOIN view_counts c ON c.view = names.key",
      std::format(kLatest, ""), std::format(kLatest, kUnseen));
  std::map<std::string, ViewCounts> counts;
  for (auto& [name, total, unread, latest, latest_unread] :
       TRY(db_.query<std::string, std::int64_t, std::int64_t, std::optional<std::int64_t>,
                     std::optional<std::int64_t>>(sql, json::write(threads)))) {
    counts.insert_or_assign(std::move(name), ViewCounts{total, unread, latest, latest_unread});
  }
  return counts;
}

Result<SearchPage> Bucket::search_window(std::string_view text, model::ListOrder order,
                                         std::string_view filter, std::uint32_t offset,
                                         std::uint32_t limit) {
  auto ids = TRY(model::search_hit_ids(text, order, filter));
  SearchPage page;
  if (!ids) return page;
  // The hits and the page's rows are read in one transaction, so that all see one state; it is
  // rolled back as it goes.
  auto read = TRY(db_.begin());
  // The hits are grouped here rather than in SQL, where sorting them into groups and stepping
  // the aggregates cost more than finding them; only the page's rows are read in full.
  model::SearchGrouping grouping;
  // A word with no filter is counted first, which its index answers at once, so that a share of
  // the mail small enough for look-ups reads its hits and their conversations in one statement.
  // It is counted only as far as the plan needs.
  const auto threshold = TRY(bucket::scan_threshold(db_));
  const auto words = TRY(model::search_word_count(text, filter, threshold));
  const auto word_hits = words ? TRY(bucket::query_count(db_, *words)) : 0;
  if (words && word_hits < threshold) {
    grouping.reserve(static_cast<std::size_t>(word_hits));
    const auto query = TRY(model::search_word_hits(text, order));
    TRY(db_.visit(query.sql, sqlite::arguments(query.params),
                  [&](const sqlite::Row& row) -> Result<bool> {
                    grouping.add({.conversation = TRY(row.integer(0)),
                                  .message_id = TRY(row.text_view(1)),
                                  .date = TRY(row.get<std::optional<std::int64_t>>(2)),
                                  .id = TRY(row.integer(3)),
                                  .rank = TRY(row.get<std::optional<double>>(4))});
                    return true;
                  }));
  } else {
    bucket::SearchHits hits;
    // A word counted as far as the plan's threshold has at least that many hits.
    hits.reserve(static_cast<std::size_t>(word_hits));
    // The hits of a word ranked by relevance are ranked as their conversations are read, where
    // their sizes come in turn with every message's rather than looked up one by one.
    if (words && order == model::ListOrder::relevance) {
      TRY(bucket::collect_search_frequencies(db_, text, hits));
    } else {
      TRY(bucket::collect_search_hits(db_, *ids, hits));
    }
    hits.seal();
    grouping.reserve(hits.size());
    const auto plan = static_cast<std::int64_t>(hits.size()) >= threshold ? bucket::HitPlan::scan
                                                                          : bucket::HitPlan::lookup;
    TRY(bucket::group_search_hits(db_, hits, plan, grouping));
  }
  const auto found = grouping.page(order, offset, limit);
  if (!found.empty()) page.rows = TRY(page_rows(db_, model::search_page(found)));
  if (TRY(model::search_counted(text))) page.total = static_cast<std::int64_t>(grouping.size());
  return page;
}

Result<std::optional<std::int64_t>> Bucket::search_count(std::string_view text,
                                                         std::string_view filter) {
  auto query = TRY(model::search_count(text, filter));
  if (!query) return std::nullopt;
  return TRY(bucket::query_count(db_, *std::move(query)));
}

Result<std::vector<model::FileRow>> Bucket::files_window(std::string_view text,
                                                         const std::optional<std::string>& kind,
                                                         std::uint32_t offset,
                                                         std::uint32_t limit) {
  auto query = model::files_window(text, kind, offset, limit);
  std::vector<model::FileRow> rows;
  TRY(db_.visit(query.sql, sqlite::arguments(query.params),
                [&](const sqlite::Row& row) -> Result<bool> {
                  model::FileRow file;
                  file.message_id = TRY(row.text(0));
                  file.part_id = TRY(row.text(1));
                  file.filename = TRY(row.get<std::optional<std::string>>(2));
                  file.content_type = TRY(row.text(3));
                  file.size = TRY(row.integer(4));
                  file.from = TRY(row.get<std::optional<std::string>>(5));
                  file.from_name = TRY(row.get<std::optional<std::string>>(6));
                  file.subject = TRY(row.get<std::optional<std::string>>(7));
                  file.date = TRY(row.get<std::optional<std::int64_t>>(8));
                  file.account = TRY(row.text(9));
                  file.kind = TRY(row.text(10));
                  rows.push_back(std::move(file));
                  return true;
                }));
  return rows;
}

Result<std::int64_t> Bucket::files_count(std::string_view text,
                                         const std::optional<std::string>& kind) {
  return bucket::query_count(db_, model::files_count(text, kind));
}

}  // namespace zarno::server
