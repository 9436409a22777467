/*
 * Works out the effect of an unsaved rule by reading the stored mail and tallying in memory.
 * `preview` checks the query, filter and view first, then walks the matches once: `stay_reason`
 * decides whether a match could move, and the two count helpers group the outcomes. A second store
 * query finds the mail of the same senders that the rule misses. The endpoint runs all of this off
 * the coroutine through `async::blocking`.
 */
#include "server/src/api/rule_preview.hpp"

#include <algorithm>
#include <format>
#include <set>

#include "model/src/query.hpp"
#include "platform/src/async/blocking.hpp"
#include "platform/src/http/rejection.hpp"
#include "server/src/api/answer.hpp"
#include "server/src/api/json_body.hpp"
#include "server/src/api/mail_request.hpp"
#include "server/src/api/rules.hpp"
#include "server/src/api/store_failure.hpp"
#include "server/src/api/workflow_endpoint.hpp"
#include "server/src/bucket/rule_preview.hpp"

namespace zarno::server::api {
namespace {

// Caps the matches and the misses that are returned in full; the counts still cover all of them.
constexpr std::size_t kExamples = 10;

// Why a match the rule would not move stays where it is; nothing when it would move.
std::optional<std::string> stay_reason(const bucket::Placement& placement, const std::string& now,
                                       const std::string& target) {
  // The kind of placement is tested before the place itself, so a message that the person moved
  // into the target view is reported as moved by them, not as already there.
  return std::visit(
      [&]<class Place>(const Place&) -> std::optional<std::string> {
        if constexpr (std::is_same_v<Place, bucket::place::Trash> ||
                      std::is_same_v<Place, bucket::place::Junk> ||
                      std::is_same_v<Place, bucket::place::Later>) {
          return "it is in " + now;
        } else if constexpr (std::is_same_v<Place, bucket::place::Moved>) {
          return "the person moved it there";
        } else if constexpr (std::is_same_v<Place, bucket::place::Declined>) {
          return "its sender is declined";
        } else if constexpr (std::is_same_v<Place, bucket::place::Waiting>) {
          return std::format(
              "its sender is waiting in {}; the rule places it once they are "
              "approved",
              now);
        } else {
          // Placement kinds not named above end here, so a kind added to the variant counts as
          // movable until it gets its own branch.
          if (now == target) return "it is already there";
          return std::nullopt;
        }
      },
      placement);
}

// Groups by place and reason together: two messages in one place with different reasons make two
// entries of 1, with the same reason one entry of 2.
void count_stay(std::vector<PreviewStay>& stays, const std::string& in, std::string why) {
  auto group = std::ranges::find_if(
      stays, [&](const PreviewStay& stay) { return stay.in == in && stay.why == why; });
  if (group == stays.end()) {
    stays.push_back({in, std::move(why), 1});
  } else {
    ++group->messages;
  }
}

void count_move(std::vector<PreviewMove>& moves, const std::string& from, const std::string& to) {
  auto group = std::ranges::find_if(
      moves, [&](const PreviewMove& move) { return move.from == from && move.to == to; });
  if (group == moves.end()) {
    moves.push_back({from, to, 1});
  } else {
    ++group->messages;
  }
}

ApiResult<RulePreview> preview(const Workspace& workspace, const http::Request& request) {
  auto asked = TRY(read_body<RulePreviewRequest>(request));
  auto bucket = TRY(open_bucket(workspace));
  auto workflow = TRY(active_workflow(bucket));
  // The parsed queries are dropped: parsing serves only to refuse a bad one early, and the store
  // calls below take the text.
  TRY(refusal_result(model::Query::parse_rule(asked.q)));
  const std::string filter = asked.filter.value_or("");
  TRY(refusal_result(model::Query::parse(filter)));
  // Stays empty when no view is asked for; then only matches kept by another rule are tallied.
  // With a view, every match lands in exactly one stay or move, so their counts add up to
  // `messages`.
  std::optional<std::string> target;
  if (asked.view) {
    auto view = TRY(rule_view(workflow, *asked.view));
    target = label_of(workflow, view.name);
  }
  auto rules = TRY(store_result(bucket.rules()));
  auto matches = TRY(store_result(bucket::rule_preview(bucket, workflow, asked.q)));

  RulePreview result;
  result.messages = matches.size();
  // Messages without a thread add nothing here: three matches, two in one thread and one in none,
  // give 3 messages and 1 conversation.
  std::set<std::string> conversations;
  std::vector<PlacedChange> examples;
  for (auto& match : matches) {
    if (match.message.thread) conversations.insert(*match.message.thread);
    const auto now = place_label(match.message.placement, workflow);
    std::optional<std::string> after;
    if (match.rule) {
      count_stay(result.stays, now,
                 std::format("rule \"{}\" comes first and keeps it", match.rule->name));
      after = now;
    } else if (target) {
      if (auto why = stay_reason(match.message.placement, now, *target)) {
        count_stay(result.stays, now, *std::move(why));
        after = now;
      } else {
        count_move(result.moves, now, *target);
        after = target;
      }
    }
    // Must stay the last use of `match.message` in the loop, as it is moved away. Of 25 matches,
    // the first 10 become examples and the other 15 are only counted.
    if (examples.size() < kExamples) {
      examples.push_back({std::move(match.message), std::move(after)});
    }
  }
  result.conversations = conversations.size();
  auto placed = TRY(placed_messages(bucket, workflow, rules, std::move(examples)));
  result.examples = std::move(placed);

  auto misses =
      TRY(store_result(bucket::rule_misses(bucket, workflow, asked.q, filter, kExamples)));
  result.not_matched = misses.total;
  std::vector<PlacedChange> missed;
  // No place is given for after the rule, since it does not touch what it does not match.
  for (auto& message : misses.messages) missed.push_back({std::move(message), std::nullopt});
  auto missed_placed = TRY(placed_messages(bucket, workflow, rules, std::move(missed)));
  result.not_matched_examples = std::move(missed_placed);
  return result;
}

}  // namespace

http::Task<http::Response> preview_rule(ApiState, http::Request request) {
  auto workspace = CO_TRY_ANSWER(request_workspace(request));
  co_return answer(co_await async::blocking([&] { return preview(workspace, request); }));
}

}  // namespace zarno::server::api
