/*
 * Adds, renames and removes the spaces and views of a workspace's active workflow. A handler takes
 * the workspace and name from the request and hands the work to a blocking function, which asks
 * require_hosted_change first and then passes its edit to change_workflow. The edit gets its own
 * copy of the workflow, checks it, alters it and stores it before the locked write ends, so a
 * refusal on the way returns before anything is stored. Renaming or removing a space has one more
 * step after that write: the members' start spaces are brought in line in the registry.
 */
#include "server/src/api/spaces_views.hpp"

#include <algorithm>
#include <format>
#include <span>
#include <vector>

#include "model/src/workflow_response.hpp"
#include "platform/src/async/blocking.hpp"
#include "platform/src/http/rejection.hpp"
#include "server/src/api/answer.hpp"
#include "server/src/api/guards.hpp"
#include "server/src/api/json_body.hpp"
#include "server/src/api/locked_edit.hpp"
#include "server/src/api/mail_request.hpp"
#include "server/src/api/member.hpp"
#include "server/src/api/store_failure.hpp"
#include "server/src/api/workflow_endpoint.hpp"
#include "server/src/bucket/view_changes.hpp"
#include "server/src/workflow_naming.hpp"
#include "server/src/workspaces/hosted.hpp"

namespace zarno::server::api {
namespace {

using Reply = ApiResult<model::WorkflowResponse>;

// This space has no entry to look up in added_spaces: create_view skips space_position for it, and
// renaming or removing it is refused before the bucket is opened.
constexpr std::string_view kMain = "main";

ApiError main_is_fixed() { return ApiError::bad_request("Main cannot be renamed or removed"); }

// Opens the workspace's bucket and runs the change on its active workflow inside one locked
// write. The change stores what it edits and gives the workflow to answer with.
template <class Change>
Reply change_workflow(const Workspace& workspace, Change change) {
  auto bucket = TRY(open_bucket(workspace));
  // The workflow is read inside the locked write, not before it, so the change works on the latest
  // stored state and a concurrent edit cannot slip in between.
  return locked_edit(bucket, [&]() -> Reply {
    auto workflow = TRY(active_workflow(bucket));
    auto edited = TRY(change(bucket, std::move(workflow)));
    return model::workflow_response(std::move(edited));
  });
}

// Stores the edited workflow inside the caller's write.
ApiResult<model::Workflow> store(Bucket& bucket, model::Workflow workflow) {
  TRY(store_views(bucket, workflow));
  return workflow;
}

// Stores the workflow with the renames carried everywhere, and gives the workflow as stored.
ApiResult<model::Workflow> store_renamed(Bucket& bucket, const model::Workflow& workflow,
                                         std::span<const bucket::ViewRename> renames) {
  TRY(store_result(bucket::store_renamed_views(bucket.connection(), workflow, renames)));
  // Read back because the caller's workflow still has the old view names; the new ones travel only
  // in the renames.
  return active_workflow(bucket);
}

// Stores a workflow from which the caller has already taken the views, with their names passed
// separately because the workflow no longer has them. The answer is that same workflow, with no
// second read.
ApiResult<model::Workflow> store_removed(Bucket& bucket, model::Workflow workflow,
                                         std::span<const std::string> names) {
  TRY(store_result(bucket::store_removed_views(bucket.connection(), workflow, names)));
  return workflow;
}

// Refuses, with 409 "view_has_rules", while any rule, enabled or not, puts mail into one of the
// views.
ApiResult<void> no_rule_targets(Bucket& bucket, std::span<const std::string> views) {
  auto rules = TRY(store_result(bucket.rules()));
  std::string names;
  for (const auto& rule : rules) {
    // Actions of another kind give a null pointer here and do not count. A rule with several
    // matching actions is still named once, so rules A and B give the text "A", "B".
    const bool targets = std::ranges::any_of(rule.actions, [&](const bucket::RuleAction& action) {
      const auto* put = std::get_if<bucket::RuleAction::PutInView>(&action.action);
      return put != nullptr && std::ranges::contains(views, put->view);
    });
    if (targets) names += std::format("{}\"{}\"", names.empty() ? "" : ", ", rule.name);
  }
  if (names.empty()) return {};
  return std::unexpected(
      ApiError::coded(409, "view_has_rules",
                      std::format("Rules put mail in this view: {}. Change them first.", names)));
}

// Refuses with the given 409 when one of the views holds a conversation.
ApiResult<void> empty_views(Bucket& bucket, std::span<const std::string> views,
                            std::string_view code, std::string_view refusal) {
  for (const auto& view : views) {
    // Runs inside the caller's locked write, so the count still holds when the views are removed.
    // The first view with mail ends the loop.
    auto count = TRY(store_result(bucket.view_count(view, "")));
    if (count > 0) return std::unexpected(ApiError::coded(409, code, std::string(refusal)));
  }
  return {};
}

// Creates the space together with its first view, whose name is derived from the new space's name
// and the label "Inbox". Both names come from the workflow as read under the lock, so they are
// checked against what is stored at that moment.
Reply create_space(const ApiState& state, const Workspace& workspace,
                   const http::Request& request) {
  TRY(require_hosted_change(state, "spaces"));
  auto body = TRY(read_body<SpaceRequest>(request));
  return change_workflow(
      workspace, [&](Bucket& bucket, model::Workflow workflow) -> ApiResult<model::Workflow> {
        auto label = TRY(space_label(workflow, body.label));
        auto name = workflow::unique_space_name(workflow, label);
        auto inbox = workflow::space_view_name(workflow, name, "Inbox");
        const auto requests = std::ranges::find(workflow.views, "requests", &model::View::name);
        // Inserts in front of the "requests" view, or at the end when there is none, since find
        // then gives the end position. The inbox name is copied here because the space entry below
        // still needs it.
        workflow.views.insert(requests, model::View{.name = inbox,
                                                    .label = "Inbox",
                                                    .icon = "inbox",
                                                    .routable = true,
                                                    .q = {},
                                                    .palette = model::ViewPalette::tile});
        workflow.added_spaces.push_back({std::move(name), std::move(label), {std::move(inbox)}});
        return store(bucket, std::move(workflow));
      });
}

// Keeps the members' start spaces in step with a space's change, once the workflow is stored:
// every member who started in the space starts in its new name, or nowhere once it is gone.
ApiResult<void> follow_start_spaces(const Member* member, const std::string& name,
                                    const std::optional<std::string>& renamed) {
  // Without a member there is no hosted registry to update.
  if (member == nullptr) return {};
  auto registry = member->hosted->registry();
  TRY(store_result(renamed ? registry->rename_start_space(member->workspace, name, *renamed)
                           : registry->remove_start_space(member->workspace, name)));
  return {};
}

// Relabels the space and derives new names for it and for each of its views. Rules and mail need
// no check here, unlike in remove_space, because the renames are carried to whatever uses the old
// names.
Reply relabel_space(const ApiState& state, const Workspace& workspace, const std::string& name,
                    const http::Request& request) {
  TRY(require_hosted_change(state, "spaces"));
  if (name == kMain) return std::unexpected(main_is_fixed());
  auto body = TRY(read_body<SpaceRequest>(request));
  // Filled inside the locked write, where the name is derived, and read after it for the start
  // spaces.
  std::optional<std::string> new_name;
  auto changed = TRY(change_workflow(
      workspace, [&](Bucket& bucket, model::Workflow workflow) -> ApiResult<model::Workflow> {
        auto position = TRY(space_position(workflow, name));
        auto label = TRY(space_label(workflow, body.label, name));
        auto renamed = workflow::unique_space_name(workflow, label, name);
        // Each view's new name is made unique against the names already given to the ones before.
        auto draft = workflow;
        // Pairs of old and new view names. Only the draft gets the new names; workflow.views keeps
        // the old ones, and store_renamed receives the pairs beside it.
        std::vector<bucket::ViewRename> renames;
        for (const auto& view_name : workflow.added_spaces[position].views) {
          auto index = TRY(view_position(draft, view_name));
          auto& view = draft.views[index];
          // This new_name is the view's and hides the outer one, which belongs to the space and is
          // set after the loop.
          auto new_name = workflow::space_view_name(draft, renamed, view.label, view_name);
          view.name = new_name;
          renames.emplace_back(view_name, std::move(new_name));
        }
        auto& space = workflow.added_spaces[position];
        // Copied before the next line moves the name away.
        new_name = renamed;
        space.name = std::move(renamed);
        space.label = std::move(label);
        return store_renamed(bucket, workflow, renames);
      }));
  // A failed change has already returned, so new_name is set here. That matters because an empty
  // one would make follow_start_spaces clear the members' start spaces instead of renaming them.
  TRY(follow_start_spaces(request.extensions().get<Member>(), name, new_name));
  return changed;
}

// Removes the space and its views once no rule targets them and none holds mail. Rules are checked
// first, so a space with both is refused with view_has_rules.
Reply remove_space(const ApiState& state, const Workspace& workspace, const std::string& name,
                   const Member* member) {
  TRY(require_hosted_change(state, "spaces"));
  if (name == kMain) return std::unexpected(main_is_fixed());
  auto changed = TRY(change_workflow(
      workspace, [&](Bucket& bucket, model::Workflow workflow) -> ApiResult<model::Workflow> {
        auto position = TRY(space_position(workflow, name));
        // A copy, since erasing the space below destroys its own list while the names are still
        // needed to drop the views and to store the removal.
        const auto views = workflow.added_spaces[position].views;
        TRY(no_rule_targets(bucket, views));
        TRY(empty_views(bucket, views, "space_not_empty",
                        "Move this space's mail out before removing it."));
        workflow.added_spaces.erase(workflow.added_spaces.begin() +
                                    static_cast<std::ptrdiff_t>(position));
        std::erase_if(workflow.views, [&](const model::View& view) {
          return std::ranges::contains(views, view.name);
        });
        return store_removed(bucket, std::move(workflow), views);
      }));
  TRY(follow_start_spaces(member, name, std::nullopt));
  return changed;
}

// Adds a view to the named space, or to "main" when the request names none. The view goes into the
// workflow's ordered list and, for an added space, also into that space's list of names.
Reply create_view(const ApiState& state, const Workspace& workspace, const http::Request& request) {
  TRY(require_hosted_change(state, "views"));
  auto body = TRY(read_body<ViewRequest>(request));
  return change_workflow(
      workspace, [&](Bucket& bucket, model::Workflow workflow) -> ApiResult<model::Workflow> {
        const std::string space = body.space.value_or(std::string(kMain));
        // Stays empty for "main"; otherwise it is the index of the space in added_spaces.
        std::optional<std::size_t> added;
        if (space != kMain) {
          auto position = TRY(space_position(workflow, space));
          added = position;
        }
        auto label = TRY(view_label(workflow, body.label, space));
        auto name = workflow::space_view_name(workflow, space, label);
        // After the last view of the space; at the very beginning when it has none.
        std::size_t at = 0;
        // The last match wins, even when the spaces are interleaved. With views in the spaces
        // main, work, main, a new view for work goes in at index 2 and one for main at index 3.
        for (std::size_t index = 0; index < workflow.views.size(); ++index) {
          if (model::view_space(workflow, workflow.views[index].name) == space) at = index + 1;
        }
        // Must come before the insertion, which moves the name away.
        if (added) workflow.added_spaces[*added].views.push_back(name);
        workflow.views.insert(workflow.views.begin() + static_cast<std::ptrdiff_t>(at),
                              model::View{.name = std::move(name),
                                          .label = std::move(label),
                                          .icon = "all",
                                          .routable = true,
                                          .q = {},
                                          .palette = model::ViewPalette::tile});
        return store(bucket, std::move(workflow));
      });
}

// Relabels a view and renames it within its space. The label is changed on the workflow directly,
// while the new name is passed on as a rename so that its other uses follow.
Reply relabel_view(const ApiState& state, const Workspace& workspace, const std::string& name,
                   const http::Request& request) {
  TRY(require_hosted_change(state, "views"));
  auto body = TRY(read_body<ViewRequest>(request));
  return change_workflow(
      workspace, [&](Bucket& bucket, model::Workflow workflow) -> ApiResult<model::Workflow> {
        TRY(editable_view(workflow, name));
        auto position = TRY(view_position(workflow, name));
        // The space comes from the workflow, and a space sent in the body is not read. A view that
        // belongs to no known space is treated as one of "main".
        const auto space = model::view_space(workflow, name).value_or(std::string(kMain));
        auto label = TRY(view_label(workflow, body.label, space, name));
        auto renamed = workflow::space_view_name(workflow, space, label, name);
        workflow.views[position].label = std::move(label);
        const std::array renames{bucket::ViewRename{name, std::move(renamed)}};
        return store_renamed(bucket, workflow, renames);
      });
}

// Removes one view under the same two conditions as remove_space, rules first and then mail. The
// space itself stays, even without views, so no start space has to change.
Reply remove_view(const ApiState& state, const Workspace& workspace, const std::string& name) {
  TRY(require_hosted_change(state, "views"));
  return change_workflow(
      workspace, [&](Bucket& bucket, model::Workflow workflow) -> ApiResult<model::Workflow> {
        TRY(editable_view(workflow, name));
        auto position = TRY(view_position(workflow, name));
        const std::array views{name};
        TRY(no_rule_targets(bucket, views));
        TRY(empty_views(bucket, views, "view_not_empty",
                        "Move this view's mail out before removing it."));
        workflow.views.erase(workflow.views.begin() + static_cast<std::ptrdiff_t>(position));
        // The name must also leave the space's own list, or the space would still list a view that
        // is gone. create_view can handle a space left with none.
        for (auto& space : workflow.added_spaces) std::erase(space.views, name);
        return store_removed(bucket, std::move(workflow), views);
      });
}

}  // namespace

// The lambda may capture locals by reference because the coroutine waits for the blocking work,
// which keeps its frame alive until the result is there. The handlers below rely on the same.
http::Task<http::Response> add_space(ApiState state, http::Request request) {
  auto workspace = CO_TRY_ANSWER(request_workspace(request));
  co_return answer(
      co_await async::blocking([&] { return create_space(state, workspace, request); }));
}

http::Task<http::Response> rename_space(ApiState state, http::Request request) {
  auto target = CO_TRY_ANSWER(path_request(request, "name"));
  co_return answer(co_await async::blocking(
      [&] { return relabel_space(state, target.workspace, target.param, request); }));
}

http::Task<http::Response> delete_space(ApiState state, http::Request request) {
  auto target = CO_TRY_ANSWER(path_request(request, "name"));
  co_return answer(co_await async::blocking([&] {
    // The member is null when the request carries none, and the removal then leaves start spaces
    // alone. The pointer refers into the request, which outlives the call.
    return remove_space(state, target.workspace, target.param, request.extensions().get<Member>());
  }));
}

http::Task<http::Response> add_view(ApiState state, http::Request request) {
  auto workspace = CO_TRY_ANSWER(request_workspace(request));
  co_return answer(
      co_await async::blocking([&] { return create_view(state, workspace, request); }));
}

http::Task<http::Response> rename_view(ApiState state, http::Request request) {
  auto target = CO_TRY_ANSWER(path_request(request, "name"));
  co_return answer(co_await async::blocking(
      [&] { return relabel_view(state, target.workspace, target.param, request); }));
}

http::Task<http::Response> delete_view(ApiState state, http::Request request) {
  auto target = CO_TRY_ANSWER(path_request(request, "name"));
  co_return answer(
      co_await async::blocking([&] { return remove_view(state, target.workspace, target.param); }));
}

}  // namespace zarno::server::api
