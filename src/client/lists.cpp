/*
 * Reads the lists of the mail client and the numbers shown for them. Views, files and screened-out
 * rows each build a path and pass it to windows, which hands rows to on_page as they come. A
 * search chains two such reads, local and then hosted, and merges their rows so that a message
 * shows once. Counts take their number from a one-row page.
 */
#include <format>
#include <unordered_set>

#include "src/client/client.hpp"

// The paged list reads of the thread list.
namespace zarno::client {
namespace {

using model::ViewMessage;

// The rows of `first`, then those of `second`, each message once: a hosted result comes first
// and hides a local row of the same message.
std::vector<ViewMessage> merged(const std::vector<ViewMessage>& first,
                                const std::vector<ViewMessage>& second) {
  std::vector<ViewMessage> rows;
  std::unordered_set<std::string> seen;
  for (const auto* list : {&first, &second}) {
    for (const auto& row : *list) {
      // An id seen before is not inserted again, so the earlier row wins: lists a, b and b, c give
      // a, b, c, with b taken from the first.
      if (seen.insert(row.message_id).second) rows.push_back(row);
    }
  }
  return rows;
}

// Views are read 40 rows first, so that the window shows its first screen early.
constexpr std::size_t kFirstViewLimit = 40;

}  // namespace

async::Task<ApiResult<std::vector<ViewMessage>>> Client::view_in(
    std::string view, std::string words, std::optional<std::string> order,
    OnPage<ViewMessage> on_page) const {
  auto path = filtered(std::format("/workflow/views/{}", percent_encode(view)), words);
  // The filter may have opened the query already: with words the order follows "&", without them
  // "?".
  if (order) path = std::format("{}{}order={}", path, path.contains('?') ? '&' : '?', *order);
  return windows<server::api::ViewPage>(std::move(path), false, std::move(on_page),
                                        kFirstViewLimit);
}

async::Task<ApiResult<std::vector<model::FileRow>>> Client::files(
    std::string words, OnPage<model::FileRow> on_page) const {
  return windows<server::api::FilesResponse>(filtered("/files", words), false, std::move(on_page));
}

async::Task<ApiResult<std::vector<ViewMessage>>> Client::screened_out(
    std::string words, OnPage<ViewMessage> on_page) const {
  return windows<server::api::ViewPage>(filtered("/screener/out", words), false,
                                        std::move(on_page));
}

async::Task<ApiResult<SearchRows>> Client::search(
    std::string query, std::string words, bool augment, std::vector<ViewMessage> kept_remote,
    std::function<bool(std::vector<ViewMessage>, bool augmenting)> on_page) const {
  bool going = true;
  const auto notify = [&](std::vector<ViewMessage> rows, bool augmenting) {
    // Without a callback the read goes on after each page; a false from the callback stays in
    // `going`, which later decides whether the hosted search starts.
    going = !on_page || on_page(std::move(rows), augmenting);
    return going;
  };
  bool cut = false;
  auto local = co_await windows<server::api::SearchResponse>(
      filtered(std::format("/search?q={}", percent_encode(query)), words), false,
      [&](const std::vector<ViewMessage>& rows) { return notify(rows, false); }, kPageLimit, &cut);
  if (!local) co_return std::unexpected(std::move(local).error());
  // No hosted request is made when none was wanted or the caller stopped; the hosted rows the
  // caller already had are kept, ahead of the local ones.
  if (!augment || !going) {
    auto rows = merged(kept_remote, *local);
    co_return SearchRows{.rows = std::move(rows), .remote = std::move(kept_remote), .cut = cut};
  }
  // The local rows are shown again, now flagged as augmenting, before the hosted wait begins; a
  // false here ends the search too.
  if (!notify(*local, true)) {
    co_return SearchRows{
        .rows = merged(kept_remote, *local), .remote = std::move(kept_remote), .cut = cut};
  }
  std::vector<ViewMessage> hosted_so_far;
  auto hosted = co_await windows<server::api::SearchResponse>(
      filtered(std::format("/search/remote?q={}", percent_encode(query)), words), true,
      [&](const std::vector<ViewMessage>& rows) {
        hosted_so_far = rows;
        return notify(merged(hosted_so_far, *local), true);
      },
      kPageLimit, &cut);
  // A hosted failure does not fail the search: the hosted rows read before it are kept and filled
  // up with those passed in, so the local result still reaches the caller.
  auto remote = hosted ? *std::move(hosted) : merged(hosted_so_far, kept_remote);
  auto rows = merged(remote, *local);
  co_return SearchRows{.rows = std::move(rows), .remote = std::move(remote), .cut = cut};
}

async::Task<ApiResult<std::int64_t>> Client::counted(
    std::string path, std::function<std::int64_t(const server::api::ViewPage&)> count) const {
  // One row from offset 0 is asked for, as `count` gets the whole page record and can take a
  // figure such as its total.
  auto page = co_await request<server::api::ViewPage>(paged(path, 0, 1), Method::get);
  if (!page) co_return std::unexpected(std::move(page).error());
  co_return count(*page);
}

async::Task<ApiResult<std::int64_t>> Client::screened_out_count() const {
  return counted(filtered("/screener/out", ""),
                 [](const server::api::ViewPage& page) { return page.total; });
}

}  // namespace zarno::client
