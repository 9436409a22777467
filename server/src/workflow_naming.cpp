/*
 * Turns labels into names and makes them unique. `slug` reduces a label to a plain base, and
 * `first_free` then tries numbered variants against a test that each caller supplies: views are
 * checked against the workflow's views and the built-in lists, spaces against "main" and the added
 * spaces.
 */
#include "server/src/workflow_naming.hpp"

#include <algorithm>
#include <array>
#include <format>
#include <ranges>
#include <vector>

#include "platform/src/text.hpp"

namespace zarno::server::workflow {
namespace {

// The names of the built-in lists, which no view may take.
constexpr std::array<std::string_view, 8> kReservedViewNames{
    "later", "pinned", "all-files", "sent", "drafts", "declined", "everything", "trash"};

// The base, else the first of base-2, base-3, ... that is not taken.
template <class Taken>
std::string first_free(const std::string& base, const Taken& taken) {
  if (!taken(base)) return base;
  // Numbering starts at 2 because the bare base counts as the first: with "tax" and "tax-2" taken,
  // the result is "tax-3".
  for (unsigned number = 2;; ++number) {
    auto candidate = std::format("{}-{}", base, number);
    if (!taken(candidate)) return candidate;
  }
}

}  // namespace

std::string slug(std::string_view label) {
  std::string name;
  // Every byte of a non-ASCII character is a separator, so only ASCII is looked at.
  for (const char c : label) {
    if (text::is_ascii_alpha(c)) {
      // Upper and lower case ASCII letters differ only in bit 0x20, so setting it turns 'A' (0x41)
      // into 'a' (0x61) and leaves 'a' as it is.
      name += static_cast<char>(c | 0x20);
    } else if (c >= '0' && c <= '9') {
      name += c;
    } else if (!name.empty() && name.back() != '-') {
      name += '-';
    }
  }
  while (!name.empty() && name.back() == '-') name.pop_back();
  return name.empty() ? std::string("view") : name;
}

std::string unique_view_name(const model::Workflow& workflow, std::string_view label,
                             std::optional<std::string_view> ignored) {
  std::vector<std::string> taken;
  for (auto& view : model::materialised_views(workflow)) {
    // With no `ignored`, the comparison is unequal for every name, so all views count as taken.
    if (view.name != ignored) taken.push_back(std::move(view.name));
  }
  // Added after the filter, so `ignored` cannot free a built-in name.
  taken.insert(taken.end(), kReservedViewNames.begin(), kReservedViewNames.end());
  return first_free(slug(label), [&](const std::string& candidate) {
    return std::ranges::contains(taken, candidate);
  });
}

std::string space_view_name(const model::Workflow& workflow, std::string_view space,
                            std::string_view label, std::optional<std::string_view> ignored) {
  if (space == "main") return unique_view_name(workflow, label, ignored);
  // The label is slugged before the prefix is added, so that "!!!" in "travel" gives
  // "travel-view"; slugging only the joined text would give "travel".
  return unique_view_name(workflow, std::format("{}-{}", space, slug(label)), ignored);
}

std::string unique_space_name(const model::Workflow& workflow, std::string_view label,
                              std::optional<std::string_view> ignored) {
  return first_free(slug(label), [&](const std::string& candidate) {
    // Tested apart from `ignored`, so a space labelled "Main" becomes "main-2" even on a rename.
    return candidate == "main" ||
           std::ranges::any_of(workflow.added_spaces, [&](const model::Space& space) {
             return space.name == candidate && space.name != ignored;
           });
  });
}

}  // namespace zarno::server::workflow
