/*
 * Works out which places the palette offers, in what order and with which glyphs, tones and card
 * shapes, and which tiles have new mail. places gathers the views, built-in lists, spaces and
 * actions that match the typed text; palette_rows arranges them as the rows the arrows step
 * through, and lit_row picks one of them. A place is known by its key throughout, and parse_key
 * turns the key back into something to go to. For new mail, advance_marks records how far the
 * shown tile has been seen, and new_mail compares the counts with those marks.
 */
#include "src/main_view/palette/places.hpp"

#include <algorithm>
#include <format>
#include <iterator>
#include <utility>

#include "platform/src/text.hpp"
#include "src/main_view/list/list_names.hpp"

namespace zarno::main_view::palette {
namespace {

// The built-in lists in the form the palette searches.
const std::vector<text::Search> kMore = [] {
  std::vector<text::Search> lists;
  lists.reserve(built_in_lists.size());
  for (const auto& list : built_in_lists) {
    lists.push_back({std::string(list.name), std::string(list.query)});
  }
  return lists;
}();

constexpr std::string_view kGlyphs[] = {
    "inbox", "feed",  "paper", "later", "aside",    "shield", "search", "file",
    "send",  "draft", "all",   "trash", "settings", "pin",    "space",
};

constexpr std::pair<std::string_view, std::string_view> kTones[] = {
    {"inbox", "accent"},
    {"reading", "warn"},
    {"records", "success"},
    {"requests", "faint"},
};

// A view that names no space belongs to each of them.
bool belongs(const model::WorkflowViewResponse& view, std::string_view space) {
  return !view.space || *view.space == space;
}

// The matching rule of every place: a typed query matches all, a name matches the labels that
// contain it, trimmed and in any letter case.
class Matcher {
 public:
  explicit Matcher(std::string_view typed)
      : query_(typed.contains(':')),
        needle_(platform::text::to_lower(platform::text::trim(typed))) {}

  bool operator()(std::string_view label) const {
    // An empty needle is contained in each label, so blank text matches everything. A colon
    // anywhere in the text makes it a query, which also matches everything.
    return query_ || platform::text::to_lower(label).contains(needle_);
  }

 private:
  bool query_;
  std::string needle_;
};

// The other spaces and workspaces, for the desk form, where no switcher menu lists them.
std::vector<text::Place> elsewhere(const PlaceSource& source) {
  std::vector<text::Place> found;
  for (const auto& space : sorted_spaces(source.workflow, source.start_space.value_or("main"))) {
    if (space.name == source.space) continue;
    found.push_back(
        {std::format("space:{}", space.name), std::format("Space: {}", space.label), "space"});
  }
  if (source.memberships.size() > 1) {
    for (const auto& member : source.memberships) {
      // Without a known membership none is skipped, so all workspaces are listed.
      if (source.membership && member.id == *source.membership) continue;
      found.push_back({std::format("workspace:{}", member.id),
                       std::format("Workspace: {}", member.name), "space"});
    }
  }
  const Matcher matches(source.typed);
  // The prefix is part of the label and is matched too: "space" finds the spaces and also the
  // workspaces, as "workspace: " contains it.
  std::erase_if(found, [&](const text::Place& place) { return !matches(place.label); });
  return found;
}

}  // namespace

// The names keep the workflow's order, which also gives the tiles their numbers. Without a
// workflow there are none.
std::vector<std::string> tiles(const model::WorkflowResponse* workflow, std::string_view space) {
  std::vector<std::string> names;
  if (workflow == nullptr) return names;
  for (const auto& view : workflow->views) {
    if (view.palette == model::ViewPalette::tile && belongs(view, space)) {
      names.push_back(view.name);
    }
  }
  return names;
}

// The lists are built once and never change, so the span, like the pointer from list_titled, stays
// valid while the program runs.
std::span<const text::Search> more() { return kMore; }

bool is_settings(const text::Place& place) { return place.key == "settings"; }

bool is_layout(const text::Place& place) { return place.key == "layout"; }

bool is_action(const text::Place& place) { return is_settings(place) || is_layout(place); }

std::vector<text::Place> palette_rows(std::span<const text::Place> places, bool searching,
                                      bool can_write, bool phone) {
  std::vector<text::Place> rows;
  // Room for the five rows that may be added: search, write, check, settings and layout.
  rows.reserve(places.size() + 5);
  if (searching && !phone) rows.push_back({"search", "Search all mail", "search"});
  // Settings and layout are taken out here and added again below whatever was typed, so they can
  // be stepped to even when their names do not match. Off the phone, a search by a writer gives
  // search, the places, write, check, settings, layout; on the phone it gives the places, check,
  // settings.
  std::ranges::copy_if(places, std::back_inserter(rows),
                       [](const text::Place& place) { return !is_action(place); });
  if (can_write && !phone) rows.push_back({"write", "Write a message", "draft"});
  rows.push_back({"check", "Check mail", "inbox"});
  rows.push_back({"settings", "Settings", "settings"});
  if (!phone) rows.push_back({"layout", "Layout", "layout"});
  return rows;
}

std::optional<std::size_t> lit_row(std::span<const text::Place> rows,
                                   const std::optional<std::string>& stepped,
                                   const std::optional<text::Place>& lit) {
  const auto at = [&](std::string_view key) -> std::optional<std::size_t> {
    const auto found = std::ranges::find(rows, key, &text::Place::key);
    if (found == rows.end()) return std::nullopt;
    return static_cast<std::size_t>(found - rows.begin());
  };
  // A stepped key that is no longer among the rows falls through to the suggested place instead of
  // lighting nothing.
  if (stepped) {
    if (auto row = at(*stepped)) return row;
  }
  if (lit) return at(lit->key);
  return std::nullopt;
}

const text::Search* list_titled(std::string_view title) {
  const auto found = std::ranges::find(kMore, title, &text::Search::label);
  return found == kMore.end() ? nullptr : &*found;
}

std::string_view glyph(std::string_view icon) {
  const auto found = std::ranges::find(kGlyphs, icon);
  // An icon missing from the table, such as "layout", becomes "all". The result is a view of the
  // table's own text and does not depend on how long `icon` lives.
  return found == std::end(kGlyphs) ? "all" : *found;
}

std::string_view tone(std::string_view view) {
  const auto found =
      std::ranges::find(kTones, view, &std::pair<std::string_view, std::string_view>::first);
  // A view without an entry gets "danger", which tint turns to coral unless the label decides
  // first.
  return found == std::end(kTones) ? "danger" : found->second;
}

std::string_view tint(std::string_view tone, std::string_view label) {
  // The tone of the two strongest tiles wins over the set-aside lists' own colours.
  if (tone == "warn") return "orange";
  if (tone == "accent") return "blue";
  // The order of the tests is the rule: "Later" with a faint tone is amber because its label is
  // tested first, while "Pinned" with a success tone is green because its label is tested after.
  if (label == "Later") return "amber";
  if (tone == "faint") return "slate";
  if (tone == "success") return "green";
  if (label == "Pinned") return "slate";
  if (tone == "danger") return "coral";
  return "none";
}

std::vector<model::WorkflowSpaceResponse> sorted_spaces(const model::WorkflowResponse* workflow,
                                                        std::string_view start_space) {
  // Fewer than two spaces leave nothing to choose, so callers get an empty list and not the only
  // space.
  if (workflow == nullptr || workflow->spaces.size() < 2) return {};
  auto spaces = workflow->spaces;
  // False sorts before true, so the start space comes first and the others keep their order: a,
  // main, b with start space main becomes main, a, b. If no space has that name, nothing moves.
  std::ranges::stable_sort(spaces, {}, [&](const model::WorkflowSpaceResponse& space) {
    return space.name != start_space;
  });
  return spaces;
}

std::vector<text::Place> places(const PlaceSource& source) {
  std::vector<model::WorkflowViewResponse> views;
  if (source.workflow != nullptr) {
    std::ranges::copy_if(source.workflow->views, std::back_inserter(views),
                         [&](const auto& view) { return belongs(view, source.space); });
  }
  auto found = text::palette_hits(views, kMore, source.typed);
  if (!source.can_write) {
    std::erase_if(found, [](const text::Place& place) { return place.label == "Drafts"; });
  }
  // Added before the partition below, so that the settings end up after the spaces and workspaces
  // as well.
  if (!source.phone) std::ranges::move(elsewhere(source), std::back_inserter(found));
  // The settings are drawn as the last of the palette's rows, so the arrows reach them last.
  std::ranges::stable_partition(found,
                                [](const text::Place& place) { return !is_settings(place); });
  // The Layout action follows them in the form that draws it, matched as the settings are.
  const auto needle = platform::text::to_lower(platform::text::trim(source.typed));
  // Blank text and "lay" both keep the layout action, "set" drops it, and a text with a colon
  // keeps it.
  if (!source.phone &&
      (source.typed.contains(':') || std::string_view("layout").contains(needle))) {
    found.push_back({"layout", "Layout", "layout"});
  }
  return found;
}

std::optional<PlaceKey> parse_key(std::string_view key) {
  // The shortest keys, such as "write" or a bare "view:", have five characters, so a shorter one
  // cannot match.
  if (key.size() < 5) return std::nullopt;
  const auto after = [&](std::string_view prefix) -> std::optional<std::string> {
    if (!key.starts_with(prefix)) return std::nullopt;
    return std::string(key.substr(prefix.size()));
  };
  if (auto name = after("view:")) return ToView{std::move(*name)};
  // Only the prefix is cut off, so a query keeps its own colons: "more:a:b" gives "a:b".
  if (auto query = after("more:")) return ToQuery{std::move(*query)};
  if (auto name = after("space:")) return ToSpace{std::move(*name)};
  if (key.size() >= 10) {
    if (auto id = after("workspace:")) return ToWorkspace{std::move(*id)};
  }
  if (key == "settings") return ToSettings{};
  if (key == "layout") return ToLayout{};
  if (key == "search") return ToSearch{};
  if (key == "write") return ToWrite{};
  if (key == "check") return ToCheck{};
  // An unknown key gives nothing, and the caller has to treat that as no place.
  return std::nullopt;
}

std::vector<CardStyle> card_styles(std::size_t rows, std::optional<std::size_t> current) {
  std::vector<CardStyle> styles;
  if (rows == 0) return styles;
  // The four corners run from the top pair to the bottom pair. A lone card rounds all of them;
  // otherwise the first card rounds the top and the last the bottom.
  styles.push_back({"", rows == 1 ? "phone-panel" : "phone-panel phone-panel none none"});
  for (std::size_t k = 1; k < rows; ++k) {
    // No line is drawn above the current card or above the one after it. With four cards and
    // current 1, cards 1 and 2 have no edge and card 3 has "top"; the first card never has one.
    const bool beside_current = current && (*current == k || *current + 1 == k);
    styles.push_back({beside_current ? "" : "top",
                      k + 1 == rows ? "none none phone-panel phone-panel" : "none"});
  }
  return styles;
}

bool advance_marks(Marks& marks, std::string_view workspace, std::span<const std::string> tiles,
                   const Counts& counts, std::string_view view, std::string_view query) {
  bool changed = false;
  // While a query is shown, no tile is on screen, so no mark may move.
  if (!query.empty()) return changed;
  for (const auto& name : tiles) {
    if (name != view) continue;
    const auto count = counts.find(name);
    // A tile without a latest date gets no mark, since there is nothing to record.
    if (count == counts.end() || !count->second.latest) continue;
    const auto latest = *count->second.latest;
    auto [mark, added] = marks.try_emplace(std::format("{}/{}", workspace, name), latest);
    // A mark only moves forward: at 200, a latest date of 150 changes nothing and 250 replaces it.
    // A mark just added already equals `latest`, so `added` is what reports it as a change to be
    // saved.
    if (added || mark->second < latest) {
      mark->second = latest;
      changed = true;
    }
  }
  return changed;
}

std::set<std::string> new_mail(const Marks& marks, std::string_view workspace,
                               std::span<const std::string> tiles, const Counts& counts,
                               std::int64_t requests_waiting) {
  std::set<std::string> fresh;
  for (const auto& name : tiles) {
    const auto count = counts.find(name);
    if (count == counts.end()) continue;
    const auto& c = count->second;
    // The key must be built as in advance_marks, for example "local/inbox", or no mark would be
    // found.
    const auto mark = marks.find(std::format("{}/{}", workspace, name));
    const auto past_mark = [&](std::int64_t date) {
      // A tile never marked counts as passed, so dated mail in it is new.
      return mark == marks.end() || mark->second < date;
    };
    // Requests go by their latest mail, other tiles by their latest unread mail. With a mark of
    // 200, latest mail at 300 and latest unread at 120, requests are new but an inbox is not.
    // Without a latest date the plain counts decide.
    const bool is_new =
        name == "requests"
            ? (c.latest ? past_mark(*c.latest) : requests_waiting > 0)
            : (c.latest ? c.latest_unread && past_mark(*c.latest_unread) : c.unread > 0);
    if (is_new) fresh.insert(name);
  }
  return fresh;
}

}  // namespace zarno::main_view::palette
