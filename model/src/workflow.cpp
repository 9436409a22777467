/*
 * Supplies a workflow from embedded JSON and answers questions about it: its views, valid names
 * and spaces. Workflow views are merged ahead of the built-in ones and win by name, and the view
 * check reads that merged list, so both follow the same precedence.
 */
#include "model/src/workflow.hpp"

#include <algorithm>
#include <array>
#include <format>

#include "model/src/focused.json.hpp"

namespace zarno::model {

namespace {

// The views every workflow has, unless a view of its own takes the name.
const std::array<MaterialisedView, 4> kBuiltInViews{{
    {"everything", "-role:trash -role:junk", true, false},
    {"sent", "dir:sent", true, false},
    {"files", "has:attachment", false, false},
    {"screened_out", "verdict:out -role:trash", true, false},
}};

}  // namespace

Result<Workflow> workflow_template(std::string_view name) {
  if (name != "focused") {
    return fail(std::format("unknown workflow {}; valid workflows: focused", quoted(name)));
  }
  // Parsed anew on each call, so a malformed document comes back as an error carrying this
  // context.
  return context(json::read<Workflow>(embedded::focused_json),
                 "parse embedded workflow " + quoted(name));
}

std::vector<std::string> Workflow::routable_views() const {
  std::vector<std::string> names;
  for (const View& view : views) {
    if (view.routable) names.push_back(view.name);
  }
  return names;
}

std::vector<MaterialisedView> materialised_views(const Workflow& workflow) {
  std::vector<MaterialisedView> out;
  out.reserve(workflow.views.size());
  for (const View& view : workflow.views) out.push_back({view.name, view.q, true, view.routable});
  // Runs once the workflow's own views are in, so a workflow view named "files" displaces the
  // built-in one and lists conversations instead of single messages.
  for (const MaterialisedView& built_in : kBuiltInViews) {
    if (!std::ranges::contains(out, built_in.name, &MaterialisedView::name))
      out.push_back(built_in);
  }
  return out;
}

Result<void> check_view(const Workflow& workflow, std::string_view name) {
  std::string valid;
  for (const MaterialisedView& view : materialised_views(workflow)) {
    // Skips the built-in files view: "files" is rejected, and absent from the error's list, unless
    // a workflow view takes that name.
    if (!view.threads) continue;
    if (view.name == name) return {};
    valid += (valid.empty() ? "" : ", ") + view.name;
  }
  return fail(std::format("unknown view {}; valid views: {}", quoted(name), valid));
}

bool valid_name(std::string_view name) {
  // `all_of` holds for an empty range, hence the separate empty test.
  return !name.empty() && std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

std::string view_label(std::optional<std::string_view> space_label, std::string_view view_label) {
  if (!space_label) return std::string(view_label);
  return std::format("{} \u2013 {}", *space_label, view_label);
}

std::optional<std::string> view_space(const Workflow& workflow, std::string_view view) {
  // Tested before the added spaces, so one that lists "requests" still does not count as showing
  // it.
  if (view == "requests") return std::nullopt;
  for (const Space& space : workflow.added_spaces) {
    if (std::ranges::contains(space.views, view)) return space.name;
  }
  return "main";
}

}  // namespace zarno::model
