/*
 * Lists the kind records by family and exposes them as one span of spans. The arrays hold only
 * pointers to records declared in the header, so a new kind becomes findable through families()
 * once it is added to one of them.
 */
#include "ravu/native/linux/kinds/families.hpp"

#include <array>

namespace ravu::native::kinds {
namespace {

constexpr std::array<const Kind*, 3> kHost{&banner_kind, &spinner_kind, &dialog_kind};
constexpr std::array<const Kind*, 3> kStructure{&window_kind, &column_kind, &row_kind};
constexpr std::array<const Kind*, 2> kControls{&text_kind, &image_kind};
constexpr std::array<const Kind*, 1> kInput{&shortcut_kind};
// The sizes are written out: too many entries fail to compile, but too few leave null pointers at
// the end, so change the count together with the list.
constexpr std::array<const Kind*, 9> kButtons{
    &button_kind, &popover_kind, &context_popover_kind, &toast_kind,   &segmented_kind,
    &menu_kind,   &submenu_kind, &emoji_chooser_kind,   &dropdown_kind};
constexpr std::array<const Kind*, 10> kFields{
    &text_field_kind, &checkbox_kind, &radio_group_kind, &switch_kind,       &date_field_kind,
    &slider_kind,     &meter_kind,    &token_field_kind, &search_field_kind, &combobox_kind};

constexpr std::array<const Kind*, 10> kLists{&list_kind,   &item_kind,    &swipe_kind, &header_kind,
                                             &footer_kind, &heading_kind, &swap_kind,  &repeat_kind,
                                             &table_kind,  &col_kind};
constexpr std::array<const Kind*, 18> kContainers{
    &when_kind,   &match_kind,  &case_kind,     &toolbar_kind,    &start_kind, &center_kind,
    &end_kind,    &bottom_kind, &status_kind,   &expander_kind,   &split_kind, &pane_kind,
    &corner_kind, &icon_kind,   &app_icon_kind, &status_dot_kind, &badge_kind, &web_kind};

constexpr std::array<const Kind*, 5> kKit{&scroll_kind, &avatar_kind, &avatar_stack_kind,
                                          &progress_kind, &tree_kind};

constexpr std::array<const Kind*, 2> kRichText{&rich_text_kind, &code_view_kind};

constexpr std::array<const Kind*, 2> kLayers{&overlay_kind, &native_kind};

constexpr std::array<const Kind*, 2> kCharts{&chart_kind, &timeline_kind};

// This order, not the order of the arrays above, is the search order: kLists comes before kInput
// and kFields, for instance.
constexpr std::array<std::span<const Kind* const>, 12> kFamilies{
    kHost,    kStructure,  kControls, kLists,    kInput,  kFields,
    kButtons, kContainers, kKit,      kRichText, kLayers, kCharts};

}  // namespace

// The span refers to constants with static storage, so callers may keep it.
std::span<const std::span<const Kind* const>> families() { return kFamilies; }

}  // namespace ravu::native::kinds
