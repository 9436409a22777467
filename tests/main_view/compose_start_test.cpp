/*
 * Checks the plain functions that supply what a new message starts from. A forwarded attachment is
 * built from its listed entry and the fetched part together, while a thread's message or a stored
 * draft is looked up by id.
 */
#include "src/main_view/opening/compose_start.hpp"

#include <gtest/gtest.h>

namespace zarno::main_view::opening {
namespace {

TEST(ComposeStart, AForwardedAttachmentCarriesThePartItsIdAndAName) {
  server::api::AttachmentResponse named{
      .part_id = "2", .filename = "plan.pdf", .content_type = "application/pdf", .size = 99};
  // The entry lists 99 and the fetched part 4, so the size shows which source was used.
  auto carried =
      forwarded(named, {.base64 = "JVBERg==", .mime_type = "application/pdf", .size = 4});
  EXPECT_EQ(carried.id, "fwd-2");
  EXPECT_EQ(carried.filename, "plan.pdf");
  EXPECT_EQ(carried.content_type, "application/pdf");
  // The fetched part, not the listed size, is what travels.
  EXPECT_EQ(carried.size, 4u);
  EXPECT_EQ(carried.content, "JVBERg==");

  server::api::AttachmentResponse unnamed{.part_id = "1.3", .content_type = "image/png"};
  EXPECT_EQ(forwarded(unnamed, {}).filename, "attachment");
}

TEST(ComposeStart, AMessageOrDraftNoLongerThereIsNotFound) {
  std::vector<server::api::ThreadMessageResponse> thread(2);
  thread[0].message_id = "m1";
  thread[1].message_id = "m2";
  ASSERT_NE(message_of(thread, "m2"), nullptr);
  EXPECT_EQ(message_of(thread, "m2")->message_id, "m2");
  EXPECT_EQ(message_of(thread, "m3"), nullptr);

  std::vector<server::bucket::Draft> drafts(1);
  drafts[0].id = "d1";
  // The result points into the caller's vector, so it is good only while `drafts` keeps its
  // elements in place.
  EXPECT_EQ(draft_of(drafts, "d1"), &drafts[0]);
  EXPECT_EQ(draft_of(drafts, "d2"), nullptr);
}

}  // namespace
}  // namespace zarno::main_view::opening
