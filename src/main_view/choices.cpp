/*
 * Builds the table of choice sets from JSON embedded in the program. The text is read into entry
 * records that mirror its shape, and these are then moved, set by set and case by case, into the
 * types the interface library uses. The result is made on the first call and shared by later ones.
 */
#include "src/main_view/choices.hpp"

#include <cstdlib>
#include <string>

#include "platform/src/log.hpp"
#include "src/main_view/choice_sets.json.hpp"

namespace zarno::main_view {
namespace {

struct IconEntry {
  std::string name;
  std::string platform;
  std::uint32_t codepoint = 0;

  static constexpr auto fields = json::fields(json::field("name", &IconEntry::name),
                                              json::field("platform", &IconEntry::platform),
                                              json::field("codepoint", &IconEntry::codepoint));
};

// Only the label is marked as defaulted: a case may come without one, but not without its value.
struct CaseEntry {
  std::string value;
  std::string label;
  std::optional<IconEntry> icon;
  std::optional<std::string> tone;
  std::optional<std::string> group;

  static constexpr auto fields = json::fields(
      json::field("value", &CaseEntry::value), json::field("label", &CaseEntry::label).defaulted(),
      json::field("icon", &CaseEntry::icon), json::field("tone", &CaseEntry::tone),
      json::field("group", &CaseEntry::group));
};

struct SetEntry {
  std::string name;
  std::vector<CaseEntry> cases;

  static constexpr auto fields =
      json::fields(json::field("name", &SetEntry::name), json::field("cases", &SetEntry::cases));
};

std::vector<ravu::ui::ChoiceSet> read_choice_sets() {
  // Unknown keys are refused, so a misspelt "tone" stops the program here instead of quietly
  // losing the tone.
  auto table = json::read<std::vector<SetEntry>>(embedded::choice_sets_json,
                                                 {.unknown_keys = json::UnknownKeys::refuse});
  if (!table) {
    // The table is part of the program; a fault in it is a build fault.
    log::error("choice sets", table.error().text());
    std::abort();
  }
  std::vector<ravu::ui::ChoiceSet> sets;
  sets.reserve(table->size());
  for (auto& set : *table) {
    ravu::ui::ChoiceSet out{std::move(set.name), {}};
    out.cases.reserve(set.cases.size());
    for (auto& entry : set.cases) {
      std::optional<ravu::ui::Icon> icon;
      if (entry.icon) {
        // The strings are moved out of the parsed table, which is local and not read again.
        icon = ravu::ui::Icon{std::move(entry.icon->name), std::move(entry.icon->platform),
                              entry.icon->codepoint};
      }
      out.cases.push_back({std::move(entry.value), std::move(entry.label), std::move(icon),
                           std::move(entry.tone), std::move(entry.group)});
    }
    sets.push_back(std::move(out));
  }
  return sets;
}

}  // namespace

const std::vector<ravu::ui::ChoiceSet>& choice_sets() {
  // The language runs this initialiser once, even when threads arrive together, and the reference
  // stays valid until the program's statics are destroyed.
  static const std::vector<ravu::ui::ChoiceSet> sets = read_choice_sets();
  return sets;
}

}  // namespace zarno::main_view
