/*
 * Reads a hosted replica by turning each call into a GET through the hosted client and its JSON
 * answer into the replica's types. State, snapshot and changes share one path: `get` sends the
 * request, `answered` marks the local copy behind on a refusal, and `decoded` parses what is left,
 * a 2xx body. Refusals that the mirror must tell apart are recognised by status and code together.
 * Draft attachments take a shorter path of their own, straight through the client.
 */
#include "server/src/api/http_replica_source.hpp"

#include <format>
#include <ranges>

#include "server/src/api/error.hpp"
#include "server/src/bucket/bucket.hpp"

namespace zarno::server::api {
namespace {

using bucket::mirror::HostedRefusal;

// The content of a draft attachment, in Base64.
struct DraftAttachmentContent {
  std::string content;

  static constexpr auto fields =
      json::fields(json::field("content", &DraftAttachmentContent::content))
          .named("DraftAttachmentContent");
};

// Redirects and 304 count as failures too, so on the replica routes they mark the copy behind.
bool success(std::uint16_t status) { return status >= 200 && status <= 299; }

// The error of an answer outside 2xx, over the text of the service's error body when it has one.
Error status_error(std::uint16_t status, const std::string& body) {
  const auto text = std::format("the hosted service answered {}", status);
  // The status becomes the outer text and the service's own message the cause beneath it. A body
  // that does not parse as an error leaves the status text alone.
  if (auto error = json::read<ApiErrorBody>(body)) return Error(error->error).context(text);
  return Error(text);
}

// Whether the error body carries this code.
bool has_code(const std::string& body, std::string_view code) {
  auto error = json::read<ApiErrorBody>(body);
  // An error without a code matches nothing, since an empty optional never equals a value.
  return error && error->code == code;
}

// The rest of the body; an error body that cannot be read counts as empty.
async::Task<std::string> error_body(http::client::Response response) {
  // With an empty body no code can be recognised, so a 401 whose body fails to read ends as a
  // plain status error, not as `account_deleted`.
  auto body = co_await response.read_all(HttpReplicaSource::kMaxAnswer);
  co_return body ? std::move(*body) : std::string();
}

std::vector<std::string> segments_of(std::string_view path) {
  std::vector<std::string> segments;
  for (auto segment : path | std::views::split('/')) {
    // The leading slash yields an empty first piece, which is dropped: "/replica/state" gives
    // "replica" and "state".
    if (!segment.empty()) segments.emplace_back(segment.begin(), segment.end());
  }
  return segments;
}

// `path` is a view that is still read after the body has arrived, so its text must outlive the
// wait; the callers pass string literals.
template <class T>
async::Task<Result<T>> decoded(http::client::Response response, std::string_view path) {
  auto body = co_await response.read_all(HttpReplicaSource::kMaxAnswer);
  // A body that cannot be read and one that does not parse both fail under this same context.
  co_return context(body.and_then([](const std::string& text) { return json::read<T>(text); }),
                    std::format("decode remote replica {}", path));
}

}  // namespace

Result<HttpReplicaSource> HttpReplicaSource::create(std::string server_url, std::string token,
                                                    std::string_view bucket_path,
                                                    std::string_view bucket_key, SyncControl sync,
                                                    const std::optional<std::string>& workspace) {
  RemoteContent remote(std::move(sync));
  // The client bound to the workspace replaces the first one, so the address and token are set
  // afterwards, on the client that is kept.
  if (workspace) remote = TRY(remote.in_workspace(*workspace));
  remote.configure(std::move(server_url), std::move(token));
  return HttpReplicaSource(std::move(remote), bucket_path, bucket_key);
}

async::Task<Result<http::client::Response>> HttpReplicaSource::answered(
    http::client::Response response) const {
  if (success(response.status())) co_return response;
  {
    // If the copy cannot be opened or marked, that error is returned in place of the service's
    // answer. The block closes the copy before the wait for the error body below.
    auto copy = CO_TRY(Bucket::open(bucket_path_, bucket_key_));
    CO_TRY(copy.mark_mirror_behind());
  }
  if (response.status() == 401) {
    const auto body = co_await error_body(std::move(response));
    if (has_code(body, "account_deleted")) {
      co_return fail(bucket::mirror::refusal(HostedRefusal::account_deleted));
    }
    co_return fail(status_error(401, body));
  }
  co_return response;
}

async::Task<Result<http::client::Response>> HttpReplicaSource::get(std::string path,
                                                                   Query query) const {
  // A request that fails without any answer returns here, before `answered`, and so does not mark
  // the copy behind.
  auto sent = CO_TRY(context(co_await remote_.get(segments_of(path), std::move(query)),
                             std::format("request remote replica {}", path)));
  auto response = CO_TRY(co_await answered(std::move(sent)));
  // Taken now because the response is moved away when its error body is read.
  const auto status = response.status();
  if (!success(status)) {
    const auto body = co_await error_body(std::move(response));
    // Both must match: a 503 without this code, perhaps from a proxy, is reported as an ordinary
    // status error.
    if (status == 503 && has_code(body, "workspace_starting")) {
      co_return fail(bucket::mirror::refusal(HostedRefusal::workspace_starting));
    }
    co_return fail(status_error(status, body)
                       .context(std::format("remote replica {} returned an error", path)));
  }
  co_return response;
}

async::Task<Result<bucket::replica::ReplicaOverview>> HttpReplicaSource::state() {
  constexpr std::string_view kPath = "/replica/state";
  // A failure of `get` returns before `decoded` runs, so the decode context appears only on 2xx
  // answers.
  co_return co_await decoded<bucket::replica::ReplicaOverview>(
      CO_TRY(co_await get(std::string(kPath), {})), kPath);
}

async::Task<Result<bucket::replica::ReplicaSnapshot>> HttpReplicaSource::snapshot(
    std::string collection, std::optional<std::string> after, std::size_t limit) {
  constexpr std::string_view kPath = "/replica/snapshot";
  Query query{{"collection", std::move(collection)}, {"limit", std::to_string(limit)}};
  // Without a position the key is left out of the query, not sent empty.
  if (after) query.emplace_back("after", std::move(*after));
  co_return co_await decoded<bucket::replica::ReplicaSnapshot>(
      CO_TRY(co_await get(std::string(kPath), std::move(query))), kPath);
}

async::Task<Result<bucket::replica::ReplicaChanges>> HttpReplicaSource::changes(std::string epoch,
                                                                                std::string after,
                                                                                std::string through,
                                                                                std::size_t limit) {
  constexpr std::string_view kPath = "/replica/changes";
  Query query{{"epoch", std::move(epoch)},
              {"after", std::move(after)},
              {"limit", std::to_string(limit)},
              {"through", std::move(through)}};
  co_return co_await decoded<bucket::replica::ReplicaChanges>(
      CO_TRY(co_await get(std::string(kPath), std::move(query))), kPath);
}

async::Task<Result<std::string>> HttpReplicaSource::draft_attachment(std::string epoch,
                                                                     std::string draft_id,
                                                                     std::string id,
                                                                     std::string version) {
  // The ids are passed as whole segments; joined into a path for `segments_of`, an id containing a
  // slash would be split in two.
  auto response = CO_TRY(co_await remote_.get({"drafts", draft_id, "attachments", id},
                                              {{"epoch", epoch}, {"version", version}}));
  if (const auto status = response.status(); !success(status)) {
    // A 401 with "account_deleted" is not singled out here and fails as any other status does.
    co_return fail(status_error(status, co_await error_body(std::move(response))));
  }
  // The limit counts the JSON body. Base64 spends four characters on three bytes, so 64 MiB leaves
  // room for a little under 48 MiB of attachment.
  auto body = CO_TRY(co_await response.read_all(kMaxAnswer));
  auto answer = CO_TRY(json::read<DraftAttachmentContent>(body));
  // Still Base64 text; nothing here decodes it.
  co_return std::move(answer.content);
}

}  // namespace zarno::server::api
