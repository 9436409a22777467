#include "ravu/native/linux/kinds/families.hpp"

#include <array>

namespace ravu::native::kinds {
namespace {

constexpr std::array<const Kind*, 3> kHost{&banner_kind, &spinner_kind, &dialog_kind};
constexpr std::array<const Kind*, 3> kStructure{&window_kind, &column_kind, &row_kind};
constexpr std::array<const Kind*, 1> kControls{&text_kind};
constexpr std::array<const Kind*, 1> kInput{&shortcut_kind};
constexpr std::array<const Kind*, 10> kFields{
    &text_field_kind, &checkbox_kind, &radio_group_kind, &switch_kind,       &date_field_kind,
    &slider_kind,     &meter_kind,    &token_field_kind, &search_field_kind, &combobox_kind};

constexpr std::array<std::span<const Kind* const>, 5> kFamilies{kHost, kStructure, kControls,
                                                                kInput, kFields};

}  // namespace

std::span<const std::span<const Kind* const>> families() { return kFamilies; }

}  // namespace ravu::native::kinds
