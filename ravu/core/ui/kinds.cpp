/*
 * Answers questions about node kinds by linear search through two constant tables, one for focus
 * and one for values the host edits. The tables are independent: split has an echo but is not
 * focusable, and native is focusable without an echo. An unknown name gives a null pointer from
 * spec and none from echo.
 */
#include "ravu/core/ui/kinds.hpp"

#include <algorithm>
#include <array>

namespace ravu::ui_nodes {
namespace {

// The length is written out: a row more than it does not compile, and a row fewer leaves a last
// entry with an empty name, so change it together with the rows.
constexpr std::array<KindSpec, 68> kKinds{{
    {"window", false},
    {"column", false},
    {"row", false},
    {"text", false},
    {"rich-text", true},
    {"code-view", true},
    {"icon", false},
    {"app-icon", false},
    {"button", true},
    {"emoji-chooser", false},
    {"search-field", true},
    {"segmented", false},
    {"list", true},
    {"item", false},
    {"table", true},
    {"col", false},
    {"menu", false},
    {"banner", false},
    {"toast", false},
    {"spinner", false},
    {"dialog", false},
    {"text-field", true},
    {"toolbar", false},
    {"start", false},
    {"center", false},
    {"end", false},
    {"bottom", false},
    {"when", false},
    {"match", false},
    {"case", false},
    {"scroll", false},
    {"feed", false},
    {"repeat", false},
    {"split", false},
    {"pane", false},
    {"header", false},
    {"footer", false},
    {"heading", false},
    {"swap", false},
    {"corner", false},
    {"overlay", false},
    {"popover", false},
    {"context-popover", false},
    {"status", false},
    {"expander", false},
    {"dropdown", true},
    {"combobox", true},
    {"token-field", true},
    {"date-field", true},
    {"switch", true},
    {"checkbox", true},
    {"radio-group", true},
    {"progress", false},
    {"slider", false},
    {"meter", false},
    {"chart", false},
    {"timeline", false},
    {"tree", false},
    {"status-dot", false},
    {"avatar-stack", false},
    {"avatar", false},
    {"badge", false},
    {"image", false},
    {"web", true},
    {"native", true},
    {"shortcut", false},
    {"submenu", false},
    {"swipe", false},
}};

struct KindEcho {
  std::string_view kind;
  Echo echo;
};

// The third field is the toggle flag and defaults to false, so slider is no toggle while switch
// is. It is separate from the event name: switch and expander report toggle, checkbox reports
// change, and all three have the flag set.
constexpr std::array<KindEcho, 18> kEchoes{{
    {"web", {"value", "change"}},
    {"list", {"selection", "select"}},
    {"table", {"selection", "select"}},
    {"split", {"fraction", "resize"}},
    {"slider", {"value", "change"}},
    {"switch", {"checked", "toggle", true}},
    {"button", {"pressed", "press", true}},
    {"popover", {"open", "close"}},
    {"combobox", {"text", "change"}},
    {"dropdown", {"selected", "select", true}},
    {"checkbox", {"checked", "change", true}},
    {"expander", {"expanded", "toggle", true}},
    {"segmented", {"selected", "select", true}},
    {"text-field", {"text", "change"}},
    {"date-field", {"value", "change"}},
    {"token-field", {"text", "change"}},
    {"radio-group", {"selected", "select", true}},
    {"search-field", {"text", "change"}},
}};

}  // namespace

// The pointer leads into the constant table, so it stays valid for the whole run and is not the
// caller's to free.
const KindSpec* spec(std::string_view name) {
  auto found = std::ranges::find(kKinds, name, &KindSpec::name);
  return found == kKinds.end() ? nullptr : &*found;
}

bool list_like(std::string_view kind) {
  return kind == "list" || kind == "table" || kind == "repeat";
}

std::optional<Echo> echo(std::string_view kind) {
  auto found = std::ranges::find(kEchoes, kind, &KindEcho::kind);
  if (found == kEchoes.end()) return std::nullopt;
  return found->echo;
}

}  // namespace ravu::ui_nodes
