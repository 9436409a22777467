/*
 * Puts into words where a message is and why it is there. The route works out the placement of one
 * conversation from its bucket, while `placed_messages` takes placements already worked out and
 * adds tags to them. Both get their sentence from `placement_words`, which names the place through
 * `place_label`, which in turn resolves view names through `label_of`. A change to a label
 * therefore shows in the single answer and in the lists alike.
 */
#include "server/src/api/placement.hpp"

#include <algorithm>
#include <format>

#include "platform/src/http/rejection.hpp"
#include "server/src/api/answer.hpp"
#include "server/src/api/mail_request.hpp"
#include "server/src/api/read_request.hpp"
#include "server/src/api/store_failure.hpp"
#include "server/src/api/threads.hpp"
#include "server/src/bucket/bucket.hpp"

namespace zarno::server::api {
namespace {

// Joins several lambdas into one visitor: the using-declaration brings every base's call operator
// into one overload set, and `std::visit` picks by the type held. An alternative that no lambda
// accepts fails to compile.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

ApiResult<PlacementResponse> placement_of(const Workspace& workspace, std::string_view message_id) {
  auto bucket = TRY(open_bucket(workspace));
  // Called only for its failure, which ends the request here; its value is dropped. The missing
  // placement further down is then about a known message.
  TRY(thread_for_known_message(bucket, message_id));
  // The lambda is called at once, so that one `store_result` turns a failure of any of the bucket
  // reads into the API's error.
  return store_result([&]() -> Result<PlacementResponse> {
    const auto workflow = TRY(bucket.active_workflow());
    const auto rules = TRY(bucket.rules());
    const std::string ids[] = {std::string(message_id)};
    auto placements = TRY(bucket.conversation_placements(workflow, ids));
    const auto found = placements.find(ids[0]);
    // No placement is an answer and not an error: `why` stays empty.
    if (found == placements.end()) return PlacementResponse{};
    return PlacementResponse{placement_words(found->second, workflow, rules)};
  }());
}

}  // namespace

std::string label_of(const model::Workflow& workflow, std::string_view view) {
  // A view "bills" labelled "Bills" in an added space "Work" reads "Work – Bills"; in no added
  // space it reads "Bills". Only `added_spaces` are searched, so views held elsewhere get no
  // prefix.
  const auto named = std::ranges::find(workflow.views, view, &model::View::name);
  std::string label = named != workflow.views.end() ? named->label : std::string(view);
  const auto space = std::ranges::find_if(workflow.added_spaces, [&](const model::Space& space) {
    return std::ranges::contains(space.views, view);
  });
  if (space == workflow.added_spaces.end()) return label;
  return std::format("{} \u2013 {}", space->label, label);
}

// Waiting and approved senders have no view of their own here and stand for "requests" and
// "inbox". Those names go through the workflow, so a view labelled otherwise there shows that
// label.
std::string place_label(const bucket::Placement& placement, const model::Workflow& workflow) {
  namespace place = bucket::place;
  return std::visit(
      Overloaded{[](const place::Trash&) { return std::string("Trash"); },
                 [](const place::Junk&) { return std::string("Junk"); },
                 [](const place::Later&) { return std::string("Later"); },
                 [](const place::Declined&) { return std::string("Declined"); },
                 [&](const place::Moved& moved) { return label_of(workflow, moved.view); },
                 [&](const place::Routed& routed) { return label_of(workflow, routed.view); },
                 [&](const place::Rule& rule) { return label_of(workflow, rule.view); },
                 [&](const place::Waiting&) { return label_of(workflow, "requests"); },
                 [&](const place::Approved&) { return label_of(workflow, "inbox"); }},
      placement);
}

std::string placement_words(const bucket::Placement& placement, const model::Workflow& workflow,
                            std::span<const bucket::Rule> rules) {
  namespace place = bucket::place;
  const auto label = place_label(placement, workflow);
  // This lambda accepts any type, so it is called from handlers that name theirs. Placed in the
  // visitor itself it would also take alternatives without a handler, and the compiler would no
  // longer report a forgotten one.
  const auto in_place = [&](const auto&) { return std::format("It is in {}.", label); };
  return std::visit(
      Overloaded{
          [&](const place::Trash& p) { return in_place(p); },
          [&](const place::Junk& p) { return in_place(p); },
          [&](const place::Later& p) { return in_place(p); },
          [&](const place::Moved&) { return std::format("The person moved it to {}.", label); },
          [](const place::Declined&) { return std::string("Its sender is declined."); },
          [&](const place::Waiting&) { return std::format("Its sender is waiting in {}.", label); },
          [&](const place::Rule& rule) {
            // A rule named "Bills" that files into a view labelled "Money" gives: Rule "Bills" put
            // it in Money. The lookup can miss, and the id then stands in for the name.
            const auto named = std::ranges::find(rules, rule.rule_id, &bucket::Rule::id);
            const auto& name = named != rules.end() ? named->name : rule.rule_id;
            return std::format("Rule \"{}\" put it in {}.", name, label);
          },
          [&](const place::Routed&) { return std::format("Its sender is approved to {}.", label); },
          [&](const place::Approved&) {
            return std::format("Its sender is approved and nothing else places it, so it is in {}.",
                               label);
          }},
      placement);
}

ApiResult<std::vector<PlacedMessage>> placed_messages(Bucket& bucket,
                                                      const model::Workflow& workflow,
                                                      std::span<const bucket::Rule> rules,
                                                      std::vector<PlacedChange> changes) {
  std::vector<std::string> ids;
  ids.reserve(changes.size());
  // The ids are copied, as the loop below moves the originals out of `changes`.
  for (const auto& change : changes) ids.push_back(change.placed.message_id);
  auto tags = TRY(store_result(bucket.tags_of(ids)));
  std::vector<PlacedMessage> messages;
  messages.reserve(changes.size());
  for (auto& [placed, after] : changes) {
    // Taking the entry out of the map lets its tags be moved. A message without an entry gets an
    // empty list. Ids should be distinct, since a repeated one finds its entry already taken. This
    // must precede the move of `message_id`, which is the key.
    auto found = tags.extract(placed.message_id);
    // `placement` is not moved, because both `now` and `why` are worked out from it.
    messages.push_back({.message_id = std::move(placed.message_id),
                        .from = std::move(placed.from_addr),
                        .subject = std::move(placed.subject),
                        .date = placed.date,
                        .account = std::move(placed.account),
                        .tags = found ? std::move(found.mapped()) : std::vector<std::string>{},
                        .now = place_label(placed.placement, workflow),
                        .after = std::move(after),
                        .why = placement_words(placed.placement, workflow, rules)});
  }
  return messages;
}

http::Task<http::Response> thread_placement(ApiState, http::Request request) {
  auto input = CO_TRY_ANSWER(message_request(request));
  auto response = CO_TRY_ANSWER(placement_of(input.workspace, input.message_id));
  co_return http::Response::json(response);
}

}  // namespace zarno::server::api
