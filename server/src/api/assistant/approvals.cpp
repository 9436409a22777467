/*
 * Lists a member's assistant actions and settles the held ones. Handlers read the request first,
 * then take the Member from its extensions and pass it to the helpers, which scope every registry
 * call to that person and workspace. A decision looks the action up, claims it by moving it from
 * one state to another, and answers with the record read afresh. Approving goes from held to
 * running, and complete then records the end.
 */
#include "server/src/api/assistant/approvals.hpp"

#include <charconv>
#include <format>

#include "platform/src/http/rejection.hpp"
#include "server/src/api/answer.hpp"
#include "server/src/api/assistant/connections.hpp"
#include "server/src/api/assistant_gate.hpp"
#include "server/src/api/read_request.hpp"
#include "server/src/api/store_failure.hpp"
#include "server/src/workspaces/hosted.hpp"

namespace zarno::server::api {
namespace {

constexpr std::uint32_t kDefaultLimit = 25;
constexpr std::uint32_t kMaxLimit = 100;

// The whole text must be one number that fits T. "12a" stops early, "" has no digits, "-1" does
// not parse as unsigned and 4294967296 overflows a 32-bit value; each is refused with the given
// kind, so a bad query and a bad path stay distinct.
template <class T>
Result<T> whole_number(std::string_view text, std::string_view name, http::Rejection kind) {
  T value{};
  const auto* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end) {
    return fail(kind, std::format("Invalid {} {}", name, quoted(text)));
  }
  return value;
}

struct Paging {
  std::uint32_t limit = kDefaultLimit;
  std::uint32_t offset = 0;
};

Result<Paging> paging(const http::Request& request) {
  const auto page = TRY(query_record<Page>(request));
  Paging paging;
  if (page.limit) {
    paging.limit =
        TRY(whole_number<std::uint32_t>(*page.limit, "limit", http::Rejection::bad_query));
    // An out-of-range limit is adjusted, not refused: 0 becomes 1 and 250 becomes 100. The offset
    // has no such bound.
    paging.limit = std::clamp(paging.limit, std::uint32_t{1}, kMaxLimit);
  }
  if (page.offset) {
    paging.offset =
        TRY(whole_number<std::uint32_t>(*page.offset, "offset", http::Rejection::bad_query));
  }
  return paging;
}

ApiResult<std::vector<Activity>> page(const Member& member, Paging paging, bool held_only,
                                      std::optional<std::string_view> client) {
  return store_result(member.hosted->registry()->assistant_activity(
      member.person, member.workspace, held_only, paging.limit, paging.offset, client));
}

http::Response answer_record(const ApiResult<StoredAction>& found) {
  if (!found) return found.error().into_response();
  return http::Response::json(found->activity);
}

// The action of a pending approval: one that was held with a deadline.
ApiResult<StoredAction> approval(const Member& member, std::int64_t id) {
  auto found = action(member, id);
  // An action without a deadline gets the same 404 as an unknown id, so deny and approve cannot
  // touch it.
  if (found && !found->activity.expires) return std::unexpected(missing_action());
  return found;
}

// Names both the state expected and the state wanted. False means the move was not made, for
// instance because another request had already settled the action; a store failure is an error
// instead.
ApiResult<bool> claim(const Member& member, std::int64_t id, std::string_view from,
                      std::string_view to) {
  return store_result(member.hosted->registry()->claim_assistant_action(
      member.person, member.workspace, id, from, to));
}

// Why an approved action did not run: this server never replays a held request, so the reason
// says what the assistant must do now.
std::string approval_failure(const Member& member, const Activity& activity) {
  // The checks run from the most basic cause to the most general: settings that cannot be read, an
  // assistant without settings, a permission that is off, then the general advice to ask again. A
  // failed read becomes the recorded reason instead of ending the handler, so a claimed action is
  // still completed.
  auto settings = member.hosted->registry()->assistant_permissions(member.person, activity.client);
  if (!settings) return settings.error().text();
  if (!*settings) {
    return "Zarno doesn't know this assistant yet. Ask the person to remove Zarno from this "
           "assistant and add it again, then name it and choose its accounts on the Allow page.";
  }
  if ((*settings)->of(activity.label) == Mode::off) return off(activity.label);
  return "This assistant operation is unavailable. Request it again.";
}

}  // namespace

ApiError missing_action() { return ApiError{404, "unknown assistant action", {}, {}}; }

Result<std::int64_t> action_id(const http::Request& request) {
  const auto id = TRY(request.required_param("id"));
  return whole_number<std::int64_t>(id, "id", http::Rejection::bad_path);
}

ApiResult<StoredAction> action(const Member& member, std::int64_t id) {
  auto found = TRY(store_result(
      member.hosted->registry()->assistant_action(member.person, member.workspace, id)));
  if (!found) return std::unexpected(missing_action());
  return *std::move(found);
}

ApiResult<void> complete(const Member& member, std::optional<std::int64_t> id,
                         const Outcome& outcome) {
  // Without an id there is no stored action to finish, and the call succeeds without touching the
  // registry.
  if (!id) return {};
  // The outcome's type decides the result: a string is a failure and its reason, while the other
  // alternative is a success with an optional undo value. At most one of the two pointers is set,
  // so a failure never stores an undo.
  const auto* failure = std::get_if<std::string>(&outcome);
  const auto* undo = std::get_if<std::optional<json::Value>>(&outcome);
  TRY(store_result(member.hosted->registry()->finish_assistant_action(
      member.person, member.workspace, *id, failure ? "failed" : "succeeded",
      failure ? std::optional<std::string_view>(*failure) : std::nullopt,
      undo ? *undo : std::nullopt)));
  return {};
}

http::Task<http::Response> list_approvals(ApiState, http::Request request) {
  auto paged = CO_TRY_ANSWER(paging(request));
  const auto* member = request.extensions().get<Member>();
  if (member == nullptr) co_return no_assistants().into_response();
  auto list = CO_TRY_ANSWER(page(*member, paged, true, std::nullopt));
  co_return http::Response::json(list);
}

http::Task<http::Response> deny(ApiState, http::Request request) {
  auto id = CO_TRY_ANSWER(action_id(request));
  const auto* member = request.extensions().get<Member>();
  if (member == nullptr) co_return no_assistants().into_response();
  CO_TRY_ANSWER(approval(*member, id));
  // The claim's bool is ignored on purpose: if the action was no longer held, the answer below
  // shows the state it is really in.
  CO_TRY_ANSWER(claim(*member, id, "held", "denied"));
  co_return answer_record(action(*member, id));
}

http::Task<http::Response> approve(ApiState, http::Request request) {
  auto id = CO_TRY_ANSWER(action_id(request));
  const auto* member = request.extensions().get<Member>();
  if (member == nullptr) co_return no_assistants().into_response();
  auto found = CO_TRY_ANSWER(approval(*member, id));
  // An action with no stored request is not claimed; its record is returned as it stands.
  if (!found.request) co_return answer_record(action(*member, id));
  auto claimed = CO_TRY_ANSWER(claim(*member, id, "held", "running"));
  // Of two approvals that both found the action held, the one whose claim fails leaves here with
  // the current record and completes nothing.
  if (!claimed) co_return answer_record(action(*member, id));
  // Only the request that won the claim gets here, so the action ends exactly once.
  const auto reason = approval_failure(*member, found.activity);
  CO_TRY_ANSWER(complete(*member, id, reason));
  co_return answer_record(action(*member, id));
}

http::Task<http::Response> list_activity(ApiState, http::Request request) {
  auto paged = CO_TRY_ANSWER(paging(request));
  auto filter = CO_TRY_ANSWER(query_record<ActivityFilter>(request));
  const auto* member = request.extensions().get<Member>();
  if (member == nullptr) co_return no_assistants().into_response();
  // This view points into filter, or later into the caller's record in the request; both live in
  // the coroutine until the list has been read.
  std::optional<std::string_view> client = filter.client;
  // An assistant sees only its own: another client's filter leaves it nothing.
  if (const auto* caller = request.extensions().get<AssistantCaller>()) {
    // With caller "a", a filter of "b" gives an empty list, while "a" or no filter lists the
    // actions of "a". Without an AssistantCaller the filter is used as given, and no filter covers
    // every client.
    if (client && *client != caller->client)
      co_return http::Response::json(std::vector<Activity>{});
    client = caller->client;
  }
  auto list = CO_TRY_ANSWER(page(*member, paged, false, client));
  co_return http::Response::json(list);
}

}  // namespace zarno::server::api
