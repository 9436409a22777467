/*
 * Works out what the settings window shows from the facts and state it is given, without changing
 * them. section_rows and group_rows build the section rows out of the looks table, while
 * page_frame picks one page and fills in its head, with fixed wording from section_pages when no
 * form, editor, assistant or phone index takes precedence. Both tables are searched by key and the
 * hit is used at once, so an id or section that is looked up needs an entry in its table.
 */
#include "src/settings_view/frame.hpp"

#include <algorithm>
#include <array>
#include <format>
#include <optional>

#include "src/text/labels.hpp"
#include "src/text/rule_form.hpp"

namespace zarno::settings_view {
namespace {

// How each section's row looks and where it sits.
struct SectionLook {
  std::string_view id;
  std::string_view label;
  SectionGlyph glyph;
  Tint tint;
  std::string_view group;
};

// The order of these entries does not reach the screen: section_rows decides which rows exist and
// in what order, and this table only supplies their looks.
constexpr std::array<SectionLook, 10> looks{{
    {"accounts", "Accounts", SectionGlyph::accounts, Tint::blue, "Mail"},
    {"views", "Spaces and views", SectionGlyph::views, Tint::orange, "Mail"},
    {"rules", "Rules", SectionGlyph::rules, Tint::green, "Mail"},
    {"notifications", "Notifications", SectionGlyph::notifications, Tint::coral, "Mail"},
    {"workspace", "Workspace", SectionGlyph::workspace, Tint::slate, "Workspace"},
    {"people", "People", SectionGlyph::people, Tint::sky, "Workspace"},
    {"personal", "Your account", SectionGlyph::personal, Tint::slate, "Workspace"},
    {"assistants", "Assistants", SectionGlyph::assistants, Tint::slate, "Workspace"},
    {"storage", "Storage", SectionGlyph::storage, Tint::slate, "This device"},
    {"appearance", "Appearance", SectionGlyph::appearance, Tint::amber, "This device"},
}};

constexpr std::array<std::string_view, 3> group_order{"Mail", "Workspace", "This device"};

// The rank is the group's place in group_order, so "Workspace" gives 1. A group that is not listed
// gets 3, one past the last, and would sort behind all the others.
std::size_t group_rank(std::string_view group) {
  return static_cast<std::size_t>(std::ranges::find(group_order, group) - group_order.begin());
}

// The id must be in looks, since the search result is dereferenced without a check. A count of 0
// becomes an empty text and not "0", so a row without a count and a row with nothing to count look
// alike.
Section row(std::string_view id, std::size_t count = 0) {
  const auto& look = *std::ranges::find(looks, id, &SectionLook::id);
  return {.edge = "",
          .id = std::string(id),
          .label = std::string(look.label),
          .glyph = look.glyph,
          .count = count == 0 ? std::string() : std::format("{}", count),
          .group = std::string(look.group),
          .tint = look.tint};
}

// The head of a section's own page.
struct SectionPage {
  SectionId section;
  std::string_view page;
  std::string_view title;
  std::string_view about;
};

constexpr std::array<SectionPage, 10> section_pages{{
    {SectionId::accounts, "accounts", "Accounts",
     "Every account lands in the same bucket. Your views cut across all of them."},
    {SectionId::assistants, "assistants", "Assistants",
     "What each assistant you connected may do in Zarno, and what it did."},
    {SectionId::personal, "personal", "Your account", "Your Zarno account."},
    {SectionId::workspace, "workspace", "Workspace", "Which workspace this window shows."},
    {SectionId::people, "people", "People",
     "Who shares this workspace, and what each of them may do."},
    {SectionId::views, "views", "Spaces and views",
     "Where you approve senders to and move conversations to."},
    {SectionId::rules, "rules", "Rules",
     "What happens to mail as it arrives. The first rule that matches is the one that runs."},
    {SectionId::notifications, "notifications", "Notifications",
     "Which views tell you about new mail, and which count toward the badge."},
    {SectionId::storage, "storage", "Storage",
     "What Zarno keeps on this device. Clearing frees space; nothing leaves your mail provider."},
    {SectionId::appearance, "appearance", "Appearance", "How Zarno looks on this device."},
}};

std::string joined(const std::vector<std::string>& parts, std::string_view between) {
  std::string out;
  for (const auto& part : parts) {
    // The separator depends on what has been written so far, not on the position: "a" and "b" give
    // "a, b", while an empty first part adds neither text nor separator.
    if (!out.empty()) out += between;
    out += part;
  }
  return out;
}

}  // namespace

std::vector<Section> section_rows(const SectionFacts& facts) {
  std::vector<Section> rows;
  if (facts.admin) {
    rows.push_back(row("accounts", facts.accounts));
    rows.push_back(row("views"));
    rows.push_back(row("rules"));
    rows.push_back(row("notifications"));
  } else if (facts.multi_space) {
    // Without admin rights the Mail group holds this row at most, and only when there are several
    // spaces to tell apart.
    rows.push_back(row("views"));
  }
  rows.push_back(row("people"));
  rows.push_back(row("storage"));
  rows.push_back(row("appearance"));
  // On a phone the workspace row needs at least two memberships; elsewhere one is enough. It is
  // inserted at the front so that the stable sort leaves it ahead of "People" in its group.
  if (facts.memberships > 1 || (facts.memberships == 1 && !facts.phone)) {
    rows.insert(rows.begin(), row("workspace"));
  }
  if (facts.memberships >= 1) {
    rows.push_back(row("personal"));
    rows.push_back(row("assistants", facts.waiting));
  }
  // Rows were added without regard to their group. The sort gathers them by group rank and, being
  // stable, keeps the order of adding within each: an admin with one membership on a desktop gets
  // workspace, people, personal and assistants in the middle group.
  std::ranges::stable_sort(rows, {}, [](const Section& row) { return group_rank(row.group); });
  return rows;
}

std::vector<Section> group_rows(const std::vector<Section>& rows, std::string_view group) {
  std::vector<Section> out;
  for (const auto& row : rows) {
    if (row.group != group) continue;
    out.push_back(row);
    // The size is read after the push, so 1 means that this is the group's first row.
    out.back().edge = out.size() == 1 ? "" : "top";
  }
  return out;
}

ProfileCard profile_card(const std::vector<server::AccountResponse>& accounts) {
  if (accounts.empty())
    return {.empty = true, .name = "Add your email", .initials = "", .line = "IMAP or JMAP"};
  const auto& first = accounts.front();
  auto name = first.display_name && !first.display_name->empty() ? *first.display_name : first.name;
  std::vector<std::string> names;
  for (const auto& account : accounts) {
    // Names are kept in the order they first appear: Work, Home, Work gives "Work, Home".
    if (std::ranges::find(names, account.name) == names.end()) names.push_back(account.name);
  }
  // The initials are taken before name is moved into the card, as they would otherwise be made
  // from a moved-from string.
  auto initials = text::initials(name);
  return {.empty = false,
          .name = std::move(name),
          .initials = std::move(initials),
          .line = joined(names, ", ")};
}

PageFrame page_frame(const SettingsState& state, bool can_manage) {
  // The order of these checks is the precedence: an open account form hides a rule editor or
  // assistant page that is also set, whatever section is selected.
  if (state.account_form) {
    PageFrame frame{.page = "account", .back_shown = true, .back_label = "Accounts"};
    if (const auto& stored = state.editing_account) {
      frame.title = stored->display_name ? *stored->display_name : stored->name;
      frame.about = stored->email;
    } else {
      frame.title = "New account";
    }
    return frame;
  }
  if (const auto& editor = state.rule_editor) {
    PageFrame frame{.page = "rule", .back_shown = true, .back_label = "Rules"};
    if (!editor->id) {
      frame.title = "New rule";
    } else {
      frame.title = editor->name.empty() ? "Rule" : editor->name;
    }
    const auto query = text::rule_input(*editor).q;
    frame.about = query.empty() ? "Every message" : query;
    return frame;
  }
  if (const auto& assistant = state.assistant_page) {
    return {.page = "assistant",
            .title = assistant->name,
            .about = "Sees " + joined(assistant->accounts, ", ") + ".",
            .back_shown = true,
            .back_label = "Assistants"};
  }
  // index_shown counts on a phone only. The index is the top level there, so back_shown keeps its
  // default of false, while each section page on a phone gets a way back.
  if (state.phone_form && state.index_shown) {
    return {.page = "index", .title = "Settings", .back_label = "Settings"};
  }
  const auto& head = *std::ranges::find(section_pages, state.section, &SectionPage::section);
  PageFrame frame{.page = std::string(head.page),
                  .title = std::string(head.title),
                  .about = std::string(head.about),
                  .back_shown = state.phone_form,
                  .back_label = "Settings"};
  if (state.section == SectionId::accounts) {
    frame.head_action_shown = true;
    frame.head_action_label = "Add account";
    // can_manage disables the button but does not hide it, here and for "Add rule" below.
    frame.head_action_enabled = can_manage;
  } else if (state.section == SectionId::rules) {
    frame.head_action_shown = true;
    frame.head_action_label = "Add rule";
    frame.head_action_enabled = can_manage;
  }
  return frame;
}

}  // namespace zarno::settings_view
