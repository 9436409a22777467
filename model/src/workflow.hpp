#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/src/workflow_enums.hpp"
#include "platform/src/error.hpp"
#include "platform/src/json/record.hpp"

namespace zarno::model {

// The workflow model. Its records are plain values and its functions are pure; any thread may
// call them.

// One view of a workflow: a named, labelled list of mail. Names are unique within a workflow.
struct View {
  std::string name;
  std::string label;
  std::string icon;
  // Whether a sender can be routed to the view; placement considers only routable views.
  bool routable = false;
  Backing backing = Backing::layer;
  // The view's query in the query language; empty when it has none.
  std::string q;
  Sort sort = Sort::newest;
  ViewPalette palette = ViewPalette::tile;

  bool operator==(const View&) const = default;

  static constexpr auto fields =
      json::fields(json::field("name", &View::name), json::field("label", &View::label),
                   json::field("icon", &View::icon), json::field("routable", &View::routable),
                   json::field("backing", &View::backing), json::field("q", &View::q).defaulted(),
                   json::field("sort", &View::sort).defaulted(),
                   json::field("palette", &View::palette).defaulted());
};

// A group of views beside the implicit space "main".
struct Space {
  std::string name;
  std::string label;
  std::vector<std::string> views;

  bool operator==(const Space&) const = default;

  static constexpr auto fields =
      json::fields(json::field("name", &Space::name), json::field("label", &Space::label),
                   json::field("views", &Space::views));
};

// The views of a workspace, their grouping and the gestures it allows: the workflow document
// stored in the bucket, whose JSON is written compactly with `added_spaces` left out when empty.
struct Workflow {
  std::string name;
  std::string label;
  std::vector<View> views;
  std::vector<Operation> operations;
  std::vector<Space> added_spaces;

  bool operator==(const Workflow&) const = default;

  static constexpr auto fields = json::fields(
      json::field("name", &Workflow::name), json::field("label", &Workflow::label),
      json::field("views", &Workflow::views), json::field("operations", &Workflow::operations),
      json::field("added_spaces", &Workflow::added_spaces).omit_empty());

  // The names of the routable views, in view order.
  std::vector<std::string> routable_views() const;
};

// A view whose membership the store keeps in tables: a workflow view or a built-in one.
struct MaterialisedView {
  std::string name;
  std::string query;
  // Whether the rows are conversations; only the built-in files view lists single messages.
  bool threads = true;
  bool routable = false;

  bool operator==(const MaterialisedView&) const = default;

  static constexpr auto fields = json::fields(json::field("name", &MaterialisedView::name),
                                              json::field("query", &MaterialisedView::query),
                                              json::field("threads", &MaterialisedView::threads),
                                              json::field("routable", &MaterialisedView::routable));
};

// The built-in workflow of that name; only "focused" exists.
Result<Workflow> workflow_template(std::string_view name);

// The workflow's views, then the built-in everything, sent, files and screened_out, each unless a
// workflow view already has its name.
std::vector<MaterialisedView> materialised_views(const Workflow& workflow);

// Succeeds when the name is a materialised view of conversations; the error lists those views.
Result<void> check_view(const Workflow& workflow, std::string_view name);

// Whether the text is a non-empty run of a to z, 0 to 9, underscore and hyphen.
bool valid_name(std::string_view name);

// A view's label shown with its space's: "Work – Inbox"; the view label alone without a space.
std::string view_label(std::optional<std::string_view> space_label, std::string_view view_label);

// The space that shows the view: none for "requests", else the first added space that lists it,
// else "main". Whether the view exists is not tested.
std::optional<std::string> view_space(const Workflow& workflow, std::string_view view);

}  // namespace zarno::model
