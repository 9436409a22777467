#include "server/src/api/http_replica_source.hpp"

#include <format>

#include "server/src/api/error.hpp"

namespace zarno::server::api {
namespace {

// The content of a draft attachment, in Base64.
struct DraftAttachmentContent {
  std::string content;

  static constexpr auto fields =
      json::fields(json::field("content", &DraftAttachmentContent::content));
};

template <class T>
Result<T> read_answer(const std::string& body) {
  auto record = json::read<T>(body);
  if (!record) return fail(record.error().context("read the remote replica's answer"));
  return record;
}

}  // namespace

Result<http::Url> HttpReplicaSource::at(std::initializer_list<std::string_view> segments) const {
  auto url = server_;
  url.pop_empty_segment();
  for (auto segment : segments) TRY(url.push_segment(segment));
  return url;
}

async::Task<Result<std::string>> HttpReplicaSource::get(http::Url url) const {
  const auto path = url.path();
  http::client::Request request{.method = "GET", .url = std::move(url)};
  request.headers.set("authorization", std::format("Bearer {}", token_));
  if (workspace_) request.headers.set("zarno-workspace", *workspace_);
  auto response = CO_TRY(co_await client_->send(std::move(request)));
  auto body = CO_TRY(co_await response.read_all(kMaxAnswer));
  if (response.status() < 200 || response.status() > 299) {
    auto error = json::read<ApiErrorBody>(body);
    auto text = error ? error->error : std::format("status {}", response.status());
    co_return fail(
        Error(std::move(text)).context(std::format("remote replica {} returned an error", path)));
  }
  co_return body;
}

async::Task<Result<bucket::replica::ReplicaOverview>> HttpReplicaSource::state() {
  auto url = CO_TRY(at({"replica", "state"}));
  co_return read_answer<bucket::replica::ReplicaOverview>(CO_TRY(co_await get(std::move(url))));
}

async::Task<Result<bucket::replica::ReplicaSnapshot>> HttpReplicaSource::snapshot(
    std::string collection, std::optional<std::string> after, std::size_t limit) {
  auto url = CO_TRY(at({"replica", "snapshot"}));
  url.append_query_pair("collection", collection);
  url.append_query_pair("limit", std::to_string(limit));
  if (after) url.append_query_pair("after", *after);
  co_return read_answer<bucket::replica::ReplicaSnapshot>(CO_TRY(co_await get(std::move(url))));
}

async::Task<Result<bucket::replica::ReplicaChanges>> HttpReplicaSource::changes(std::string epoch,
                                                                                std::string after,
                                                                                std::string through,
                                                                                std::size_t limit) {
  auto url = CO_TRY(at({"replica", "changes"}));
  url.append_query_pair("epoch", epoch);
  url.append_query_pair("after", after);
  url.append_query_pair("limit", std::to_string(limit));
  url.append_query_pair("through", through);
  co_return read_answer<bucket::replica::ReplicaChanges>(CO_TRY(co_await get(std::move(url))));
}

async::Task<Result<std::string>> HttpReplicaSource::draft_attachment(std::string epoch,
                                                                     std::string draft_id,
                                                                     std::string id,
                                                                     std::string version) {
  auto url = CO_TRY(at({"drafts", draft_id, "attachments", id}));
  url.append_query_pair("epoch", epoch);
  url.append_query_pair("version", version);
  auto answer = CO_TRY(read_answer<DraftAttachmentContent>(CO_TRY(co_await get(std::move(url)))));
  co_return std::move(answer.content);
}

}  // namespace zarno::server::api
