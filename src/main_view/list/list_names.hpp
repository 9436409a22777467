#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "model/src/workflow_response.hpp"

// The lists the main window knows by name, and the title of the list shown. Pure functions,
// callable from any thread.
namespace zarno::main_view {

// A list that every workspace has: its name and the query that shows it.
struct BuiltInList {
  std::string_view name;
  std::string_view query;
};

// Later, Pinned, All Files, Sent, Drafts, Declined, Everything and Trash, in the order the key
// chords and the palette offer them.
inline constexpr std::array<BuiltInList, 8> built_in_lists{{
    {"Later", "state:later -tag:role:trash -tag:role:junk"},
    {"Pinned", "tag:is:pinned -tag:role:trash -tag:role:junk"},
    {"All Files", "is:file"},
    {"Sent", "tag:dir:sent"},
    {"Drafts", "is:draft"},
    {"Declined", "is:screened-out"},
    {"Everything", "-tag:role:trash -tag:role:junk"},
    {"Trash", "tag:role:trash"},
}};

inline constexpr std::string_view files_query = "is:file";
inline constexpr std::string_view drafts_query = "is:draft";
inline constexpr std::string_view declined_query = "is:screened-out";

// The name of the built-in list whose query is exactly this text (no trimming, no case folding).
std::optional<std::string_view> more_for(std::string_view query);

// Whether the query is words typed by the user rather than a list: not empty, not the files or
// drafts query, and no built-in list's.
bool is_search(std::string_view query);

// A view's label as the menus and titles show it: "Work – Inbox" for a view of a space other than
// "main" that the workflow lists, else the view's label alone.
std::string view_title(const model::WorkflowResponse& workflow,
                       const model::WorkflowViewResponse& view);

// The title of the list shown: the built-in list's name, "Search" for a search, else the label of
// the view by `view_title`; empty without a workflow or when the view is not in it.
std::string list_title(std::string_view view, std::string_view query,
                       const model::WorkflowResponse* workflow);

}  // namespace zarno::main_view
