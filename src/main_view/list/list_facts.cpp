/*
 * Works out plain values for the list area from the query, the list's kind, the marked ids and the
 * workflow, keeping nothing between calls. `list_flags` sorts the list into flags first, and those
 * flags steer both `batch_facts` and `bands`. `batch_facts` fills its struct in steps where later
 * ones read earlier ones, ending with menus built from the kind, destinations and routes already
 * set. File rows, type chips and empty states take their input directly, without the flags.
 */
#include "src/main_view/list/list_facts.hpp"

#include <algorithm>
#include <array>
#include <format>
#include <map>

#include "src/main_view/list/id_set.hpp"
#include "src/main_view/list/list_names.hpp"
#include "src/main_view/list/row_texts.hpp"
#include "src/main_view/menus/menus.hpp"
#include "src/text/files.hpp"

namespace zarno::main_view::stream {
namespace {

// A null workflow offers no operation, so whatever depends on one stays off until a workflow is
// there.
bool has_operation(const model::WorkflowResponse* workflow, model::Operation operation) {
  return workflow && std::ranges::contains(workflow->operations, operation);
}

// The order of the tests matters because flags can overlap: `requests` comes from the list's kind
// and `declined` from its query, so with both set the answer is `senders`. Searches and the Trash
// have no kind of their own and count as mail.
BatchKind batch_kind(const ListFlags& flags) {
  if (flags.files) return BatchKind::files;
  if (flags.requests) return BatchKind::senders;
  if (flags.declined) return BatchKind::screened_out;
  if (flags.drafts) return BatchKind::drafts;
  return BatchKind::mail;
}

// Only mail passes `back_to_screener` on; sender and screened-out lists force it to false and
// append the mark entries instead. Files, drafts and an absent bar get an empty menu.
std::vector<MenuEntry> move_entries(BatchKind kind, std::span<const Pick> destinations,
                                    bool back_to_screener, bool clear_state) {
  std::vector<MenuEntry> entries;
  auto marks = [&] {
    entries.push_back(menus::entry("mark:read", "Mark read", "mark"));
    entries.push_back(menus::entry("mark:unread", "Mark unread", "mark"));
  };
  switch (kind) {
    case BatchKind::mail:
      entries = menus::moves(destinations, back_to_screener, clear_state);
      break;
    case BatchKind::senders:
      entries = menus::moves(destinations, false, clear_state);
      marks();
      entries.push_back(menus::entry("trash", "Trash", "trash"));
      break;
    case BatchKind::screened_out:
      entries = menus::moves(destinations, false, clear_state);
      marks();
      break;
    case BatchKind::none:
    case BatchKind::files:
    case BatchKind::drafts: break;
  }
  // Runs after the switch so that the appended entries are covered too, and overwrites any edge
  // set before: three entries end up with "", "top" and "top".
  for (std::size_t i = 0; i < entries.size(); ++i) entries[i].edge = i == 0 ? "" : "top";
  return entries;
}

struct TypeChip {
  std::string_view key;
  std::string_view label;
  ChipGlyph glyph;
};

// The array order is the order of the chips. Each key but "all" is looked up among the words
// `text::file_kind_word` gives, so a key spelled differently would count zero and its chip would
// never show.
constexpr std::array<TypeChip, 5> kTypeChips{{
    {"all", "All", ChipGlyph::none},
    {"document", "Documents", ChipGlyph::document},
    {"image", "Images", ChipGlyph::image},
    {"archive", "Archives", ChipGlyph::archive},
    {"other", "Other", ChipGlyph::other},
}};

}  // namespace

bool deletable(const std::optional<model::WorkflowResponse>& workflow) {
  return workflow && std::ranges::contains(workflow->operations, model::Operation::delete_);
}

ListFlags list_flags(std::string_view query, ListKind kind, bool deletable) {
  ListFlags flags;
  flags.search = is_search(query);
  flags.declined = query == declined_query;
  flags.drafts = query == drafts_query;
  flags.files = query == files_query;
  flags.requests = kind == ListKind::requests;
  // `more_for` gives an empty optional for a query that is no built-in list, and that compares
  // unequal to "Trash", so no separate check is needed.
  flags.trash = more_for(query) == "Trash";
  flags.no_purge = flags.trash && !deletable;
  return flags;
}

BatchFacts batch_facts(const ListFlags& flags, const Shown& shown,
                       const std::vector<std::string>& marked, bool selecting, bool busy,
                       const model::WorkflowResponse* workflow, std::vector<Pick> destinations) {
  const auto marks = id_set(marked);
  auto is_marked = [&](const Target& target) { return marks.contains(target.id); };
  BatchFacts facts;
  // While selecting, the bar has its kind even before the first row is marked; without marks or
  // selecting it is `none`, which also leaves `move_entries` empty.
  facts.kind = marked.empty() && !selecting ? BatchKind::none : batch_kind(flags);
  facts.idle = !busy && !marked.empty();
  if (workflow) {
    for (const auto& view : workflow->views) {
      if (view.routable) facts.routes.push_back({view.name, view_title(*workflow, view)});
    }
  }
  // The parameter is moved from here, so the steps below must read `facts.move_destinations`
  // instead.
  facts.move_destinations = std::move(destinations);
  // Without marks no row is looked at: a step of the cursor costs no pass over the list.
  facts.can_clear_state =
      !marked.empty() && std::ranges::any_of(shown.targets, [&](const Target& target) {
        // One marked row with a state is enough. A marked id that is not among the shown targets
        // has no effect.
        return target.has_state && is_marked(target);
      });
  facts.mark_options = {{"read", "Read"}, {"unread", "Unread"}, {"pin", "Pin"}, {"unpin", "Unpin"}};
  facts.states = {{"later", "Later", "Later · L", "Later until…"}};
  // The prefix tells a view from a state such as "later": a destination with key "work" becomes
  // "view:work".
  for (const auto& pick : facts.move_destinations) {
    facts.state_entries.push_back({"view:" + pick.key, pick.label});
  }
  facts.rule_scopes = {{"from", "From this sender"}, {"domain", "From this whole domain"}};
  facts.can_screen = has_operation(workflow, model::Operation::screen);
  facts.can_route = has_operation(workflow, model::Operation::route);
  facts.delete_label = flags.drafts ? "Delete draft" : flags.trash ? "Delete forever" : "Trash";
  facts.busy = busy;
  // `no_purge` is only ever set in the Trash, so other lists can delete whether or not the
  // workflow offers deleting for good.
  facts.delete_enabled = !busy && !flags.no_purge && !marked.empty();
  // Tests the cheap conditions first, so the rows are searched for a marked one with a sender only
  // when screening is offered, nothing is busy and something is marked.
  facts.back_to_screener_enabled = facts.can_screen && !busy && !marked.empty() &&
                                   std::ranges::any_of(shown.targets, [&](const Target& target) {
                                     return target.sender && is_marked(target);
                                   });
  facts.select_all_label = std::format("Select all {}", shown.targets.size());
  // Must follow the steps that set the kind, the destinations and both booleans, as it reads all
  // four from `facts`.
  facts.move_entries = move_entries(facts.kind, facts.move_destinations,
                                    facts.back_to_screener_enabled, facts.can_clear_state);
  for (const auto& route : facts.routes) {
    facts.approve_entries.push_back(menus::entry("approve:" + route.key, route.label, "views"));
  }
  return facts;
}

// The declined list hides the intro and always offers the way to the screener, whatever the count.
// Elsewhere a count of 3 gives `screened_out` with "Declined · 3", and 0 gives no action, though
// the label is still built.
Bands bands(const ListFlags& flags, bool intro_unseen, std::int64_t declined_count) {
  Bands out;
  out.head_band = flags.declined || flags.requests;
  out.intro_shown = intro_unseen && !flags.declined;
  out.intro_strip_shown = flags.requests && intro_unseen && !flags.declined;
  out.band_action = flags.declined       ? BandAction::screener
                    : declined_count > 0 ? BandAction::screened_out
                                         : BandAction::none;
  out.screened_out_label = std::format("Declined · {}", declined_count);
  return out;
}

// A page with two images and one archive gives All, Images and Archives; a null page gives All
// alone. If the chosen kind is not on the page, its chip is left out and none is current.
std::vector<ScopeChip> type_chips(const std::vector<model::FileRow>* page,
                                  std::string_view chosen) {
  std::map<std::string_view, std::size_t> counts;
  if (page) {
    for (const auto& file : *page) {
      ++counts[text::file_kind_word(text::file_kind(file.content_type, file.filename))];
    }
  }
  std::vector<ScopeChip> chips;
  for (const auto& chip : kTypeChips) {
    if (chip.key != "all" && counts[chip.key] == 0) continue;
    chips.push_back({.key = std::string(chip.key),
                     .label = std::string(chip.label),
                     .glyph = chip.glyph,
                     .current = chip.key == chosen});
  }
  return chips;
}

FileRow file_row(const model::FileRow& file, const time::Zone& zone, time::Clock clock,
                 std::vector<FileCommand> commands) {
  auto when = dates(zone, file.date, clock);
  auto sender = file.from_name.value_or(file.from.value_or("Unknown sender"));
  // One message can carry several files, so the id joins message and part, as in "m1#2".
  return {.id = std::format("{}#{}", file.message_id, file.part_id),
          .badge = text::file_badge(file.content_type, file.filename),
          .image = file.content_type.starts_with("image/"),
          .name = file.filename.value_or("attachment"),
          .subject = file.subject.value_or("(no subject)"),
          .when_full = std::move(when.full),
          .byline = std::format("{} · {}", sender, when.short_text),
          .commands = std::move(commands)};
}

EmptyState cut_search_state(std::string_view query) {
  return {
      std::format("The search for “{}” took too long", query),
      "It stopped before it found anything. Try fewer words, or a lens like from: or has:file."};
}

// The first match wins. Narrowing words come before the query, so a filtered Drafts list says that
// nothing matches rather than that there are no drafts.
EmptyState empty_state(bool no_accounts, std::string_view within, std::string_view query,
                       std::string_view view, ListKind kind, std::string_view title) {
  if (no_accounts) return {"Add your email", "", EmptyAction::account_settings};
  if (!within.empty())
    return {std::format("Nothing matches “{}”", within), "", EmptyAction::clear_filter};
  if (query == files_query) return {"No files yet", "Every attachment you receive is listed here."};
  if (query == drafts_query)
    return {"No drafts", "A message you close without sending waits here."};
  // Built-in lists are not searches, so they pass on to the tests below.
  if (is_search(query)) {
    return {std::format("Nothing found for “{}”", query),
            "Try fewer words, or a lens like from: or has:file."};
  }
  if (query == declined_query) return {"No one’s been declined", ""};
  // Index 1 is Pinned, so this test depends on the order of `built_in_lists`.
  if (query == built_in_lists[1].query) {
    return {"Nothing pinned yet", "Pin a thread to keep it close at hand."};
  }
  if (kind == ListKind::requests) {
    return {"No one’s waiting", "New senders stop here first, until you decide."};
  }
  // The hint speaks of the Inbox itself, not of a built-in list (Later, Sent, Trash...) shown over
  // it.
  return {std::format("Nothing in {}", title),
          view == "inbox" && query.empty()
              ? "Mail from new senders waits in Requests until you say yes."
              : ""};
}

}  // namespace zarno::main_view::stream
