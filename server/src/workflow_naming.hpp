#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/src/workflow.hpp"

// Machine names for the spaces and views of a workflow, made from the labels that the user
// gives them. Pure functions of their inputs; any thread.
namespace zarno::server::workflow {

// The label as a name: lower-case ASCII letters and digits, each run of anything else one
// hyphen, none at either end; "view" when nothing is left.
std::string slug(std::string_view label);

// A name for a view labelled `label` that no materialised view of the workflow and no built-in
// list uses: the slug, else the slug with "-2", "-3" and so on. `ignored` is the current name of
// the view being renamed, which it may keep.
std::string unique_view_name(const model::Workflow& workflow, std::string_view label,
                             std::optional<std::string_view> ignored = std::nullopt);

// The name of a view labelled `label` in the space `space`: its own slug in the main space,
// else prefixed by the space's name ("travel-receipts"), made unique as above.
std::string space_view_name(const model::Workflow& workflow, std::string_view space,
                            std::string_view label,
                            std::optional<std::string_view> ignored = std::nullopt);

// A name for a space labelled `label` that is neither "main" nor that of another added space.
std::string unique_space_name(const model::Workflow& workflow, std::string_view label,
                              std::optional<std::string_view> ignored = std::nullopt);

}  // namespace zarno::server::workflow
