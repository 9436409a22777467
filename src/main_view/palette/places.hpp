#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/src/workflow_response.hpp"
#include "server/src/api/member.hpp"
#include "server/src/bucket/bucket.hpp"
#include "src/text/palette.hpp"

// The places of the command palette and of the window's other place surfaces (view pills, rail,
// cards): which places there are for the typed text, the keys that name them, their glyphs, tones
// and tints, and the shown marks behind the new-mail dots. Pure functions of their arguments,
// callable from any thread; the window controller gathers the arguments under its locks.
namespace zarno::main_view::palette {

// The names of the tile views of a space, in workflow order: views whose palette is "tile" and
// that belong to the space or to every space. The number keys count them from 1.
std::vector<std::string> tiles(const model::WorkflowResponse* workflow, std::string_view space);

// The eight built-in lists, in the palette's order; the same titles and queries name the
// window's built-in lists.
std::span<const text::Search> more();

// Whether the place is the settings: the palette draws it as its Settings action, not as a row
// of places.
bool is_settings(const text::Place& place);

// Whether the place is the layout: the palette draws it as its Layout action, the last of its
// rows, which Enter flips between one pane and two.
bool is_layout(const text::Place& place);

// Whether the place is one of the palette's actions rather than a row of its place lists.
bool is_action(const text::Place& place);

// The palette's rows in the order it draws them, which is the order the arrows step through: the
// search of all mail while something is typed (`searching`), the matching places other than the
// actions, then every action row, shown whatever is typed: writing a message (for a member who
// may change mail), checking mail, the settings and the layout. The phone form draws only the
// places, checking mail and the settings.
std::vector<text::Place> palette_rows(std::span<const text::Place> places, bool searching,
                                      bool can_write, bool phone);

// The position among the rows of the lit one: the row stepped to while it is drawn, else the row
// of the lit place; none when neither is drawn.
std::optional<std::size_t> lit_row(std::span<const text::Place> rows,
                                   const std::optional<std::string>& stepped,
                                   const std::optional<text::Place>& lit);

// The built-in list with that title, or none.
const text::Search* list_titled(std::string_view title);

// The name of the main window's glyph whose name equals the icon name exactly, else "all".
std::string_view glyph(std::string_view icon);

// The tone of a tile view, by its name: "accent", "warn", "success", "faint" or "danger".
std::string_view tone(std::string_view view);

// The tint of a place's icon from its tone (empty for places that are not tiles) and its label.
std::string_view tint(std::string_view tone, std::string_view label);

// What the palette's places are built from, gathered by the window controller.
struct PlaceSource {
  // The workflow shown; none before it first loads.
  const model::WorkflowResponse* workflow = nullptr;
  std::string_view space;
  std::string_view typed;
  bool phone = false;
  bool can_write = false;
  // The workspace's start space; none when it is not known.
  std::optional<std::string_view> start_space;
  std::span<const server::api::MemberOf> memberships;
  // The id of the membership shown, if any.
  std::optional<std::string_view> membership;
};

// The places for the typed text, in the palette's order: the matching views and built-in lists of
// the current space (no "Drafts" for a member who may only read), then, outside the phone form,
// the other spaces and workspaces that match, and last the settings and, outside the phone form,
// the layout when they match.
std::vector<text::Place> places(const PlaceSource& source);

// The workflow's spaces with the start space first, the others in workflow order; empty for a
// workflow of fewer than two spaces.
std::vector<model::WorkflowSpaceResponse> sorted_spaces(const model::WorkflowResponse* workflow,
                                                        std::string_view start_space);

// The places a key names. `view:`, `more:`, `space:`, `workspace:`, the settings, the layout and
// the palette's other action rows.
struct ToView {
  std::string name;
};
struct ToQuery {
  std::string query;
};
struct ToSpace {
  std::string name;
};
struct ToWorkspace {
  std::string id;
};
struct ToSettings {};
struct ToLayout {};
// The palette's own rows: the search of all mail for what is typed, a new message, a check.
struct ToSearch {};
struct ToWrite {};
struct ToCheck {};
using PlaceKey = std::variant<ToView, ToQuery, ToSpace, ToWorkspace, ToSettings, ToLayout, ToSearch,
                              ToWrite, ToCheck>;

// The place a key names; none for a key shorter than five characters, a workspace key of fewer
// than ten, or any other text.
std::optional<PlaceKey> parse_key(std::string_view key);

// The rows of a card list: the edge and the corners of each.
struct CardStyle {
  std::string_view edge;
  std::string_view corners;

  bool operator==(const CardStyle&) const = default;
};

// The card styles of a list of `rows` rows whose first current row is `current`: rounded ends,
// and a separator above each row except at the current row and the one below it.
std::vector<CardStyle> card_styles(std::size_t rows, std::optional<std::size_t> current);

// The newest mail the member has seen, per "workspace/view" key, in Unix seconds.
using Marks = std::map<std::string, std::int64_t>;
using Counts = std::map<std::string, server::ViewCounts>;

// Moves the mark of the tile being shown up to its newest message. Only a view's own list counts
// as shown (`query` empty), and a mark never moves back. Returns whether a mark changed.
bool advance_marks(Marks& marks, std::string_view workspace, std::span<const std::string> tiles,
                   const Counts& counts, std::string_view view, std::string_view query);

// The tiles with mail newer than their mark: by the newest unread date where the counts carry
// dates, else by unread mail (for Requests: by the requests waiting).
std::set<std::string> new_mail(const Marks& marks, std::string_view workspace,
                               std::span<const std::string> tiles, const Counts& counts,
                               std::int64_t requests_waiting);

}  // namespace zarno::main_view::palette
