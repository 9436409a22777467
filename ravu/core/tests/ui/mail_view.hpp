/*
 * Provides the mail view that several UI tests open, with its input slots and a record of handled
 * events. The view is built once and shared, and its slots and node ids are fixed numbers that the
 * tests write out literally.
 */
#pragma once

#include "fixture.hpp"
#include "ravu/core/ui/builder.hpp"

namespace ravu::ui::testing {

enum class Act : std::uint32_t { send, edit, open_thread, resize, back, choose };

// A slot is the position of its input in the list given to build_view, from title at 0 to detail
// at 4; the two orders must be changed together.
inline constexpr InputSlot kTitle{0};
inline constexpr InputSlot kDraft{1};
inline constexpr InputSlot kThreads{2};
inline constexpr InputSlot kCanSend{3};
inline constexpr InputSlot kDetail{4};

// Node ids: window 0, column 1, title 2, draft 3, send 4, threads 5 with row 6, label 7 and
// open button 8; split 9 with panes 10 and 11; the class-dependent caption 12; segmented 13.
inline const ViewDescriptor& mail_view() {
  using namespace nodes;
  // Built on first use. Node ids follow the order of the tree, row template included, so a node
  // added before the list would shift its id 5 and break the operations the tests expect.
  static const ViewDescriptor built = [] {
    auto view = build_view(
        "mail",
        window(column(text(kTitle).id("title"),
                      text_field(kDraft).id("draft").on("change", Act::edit, payload::text),
                      button("Send").id("send").prop("enabled", kCanSend).on_press(Act::send),
                      list(item(text(field("label")), button("Open").on_press(Act::open_thread)))
                          .rows(kThreads, "id", {"label"})
                          .id("threads"),
                      split(pane(), pane().prop("shown", kDetail)).id("split"),
                      text().prop(by_class("text", {{"compact", "narrow"}}, "wide")),
                      segmented().choices("Layout").on("select", Act::choose,
                                                       payload::choice("Layout"))))
            .on("size-class-change", Act::resize, payload::text),
        {{"title", "Inbox"},
         {"draft", ""},
         {"threads", json::Array()},
         {"can-send", false},
         {"detail", false}},
        {{"Layout",
          {{"wide", "Wide", std::nullopt, std::nullopt, std::nullopt},
           {"narrow", "", std::nullopt, "danger", std::nullopt}}}});
    EXPECT_TRUE(view) << view.error().text();
    return *view;
  }();
  return built;
}

// What the view's handlers were asked to do.
struct Handled {
  std::uint32_t index;
  std::string key;
  std::string text;
  // Has a default so that a record without a time can leave it out.
  std::optional<std::uint32_t> time = std::nullopt;
};

}  // namespace ravu::ui::testing
