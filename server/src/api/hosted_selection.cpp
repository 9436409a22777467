/*
 * Finds who is calling, which workspace they mean and the open copy of it, in that order, and
 * gives back member and workspace together. The choice is made among the person's memberships in
 * the registry, so a header can only pick a workspace they belong to. A copy that is already open
 * is used at once; otherwise the request waits while it is opened.
 */
#include "server/src/api/hosted_selection.hpp"

#include <algorithm>

#include "platform/src/async/blocking.hpp"
#include "platform/src/log.hpp"
#include "platform/src/text.hpp"
#include "server/src/api/signed_in.hpp"
#include "server/src/api/store_failure.hpp"
#include "server/src/workspaces/hosted.hpp"

namespace zarno::server::api {
namespace {

// The result points into `memberships`, which must outlive it and stay unchanged while it is used.
ApiResult<const MemberOf*> chosen(const std::vector<MemberOf>& memberships,
                                  const http::Headers& headers) {
  auto named = headers.get("zarno-workspace");
  // The first header decides alone when it is present: an unknown workspace in it is refused even
  // if the second names a valid one.
  if (!named) named = headers.get("x-zarno-workspace");
  if (!named) {
    if (memberships.size() == 1) return &memberships.front();
    if (memberships.empty()) {
      return std::unexpected(ApiError::coded(403, "no_workspace", "this account has no workspace"));
    }
    return std::unexpected(ApiError::coded(400, "workspace_required",
                                           "name a workspace in the Zarno-Workspace header"));
  }
  if (!text::is_printable_ascii_or_tab(*named)) {
    return std::unexpected(ApiError::bad_request("Zarno-Workspace must be text"));
  }
  const auto found = std::ranges::find(memberships, *named, &MemberOf::id);
  if (found == memberships.end()) {
    return std::unexpected(
        ApiError::coded(403, "not_a_member", "this account is not a member of that workspace"));
  }
  return &*found;
}

ApiError starting() {
  return ApiError::coded(503, "workspace_starting", "the workspace is starting");
}

}  // namespace

http::Task<ApiResult<Selected>> hosted_workspace(ApiState state, std::shared_ptr<Hosted> hosted,
                                                 AuthContext context, http::Headers headers) {
  auto person = CO_TRY(co_await signed_in(state, hosted, context, headers));
  auto memberships = CO_TRY(store_result(hosted->registry()->workspaces_of(person.id)));
  auto membership = CO_TRY(chosen(memberships, headers));
  const std::string id = membership->id;
  const Role role = membership->role;

  auto workspace = hosted->workspace(id);
  if (!workspace) {
    // The cause of a failed open goes to the log; the client is told just "workspace_starting".
    auto opened = co_await async::blocking([&] { return hosted->open_workspace(id); });
    if (!opened) {
      log::error("open workspace", opened.error().full(), {{"workspace", id}});
      co_return std::unexpected(starting());
    }
    workspace = *std::move(opened);
  }
  // Guards the dereference below, with the same 503 as a failed open.
  if (!workspace) co_return std::unexpected(starting());
  co_return Selected{
      Member{person.id, id, role, hosted, hosted->approvals()},
      *std::move(workspace),
  };
}

}  // namespace zarno::server::api
