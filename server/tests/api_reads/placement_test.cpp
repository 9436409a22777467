/*
 * Pins the sentences that tell a person where a conversation sits and why. The wording is first
 * checked by direct calls that share one small workflow and rule list, then through the HTTP
 * route, where the placement is worked out from a stored message.
 */
#include "server/src/api/placement.hpp"

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "server/tests/api_reads/reads_fixture.hpp"

namespace zarno::server::api {
namespace {

using testing::received;
using testing::ServedWorkspace;
namespace place = bucket::place;

// The view news belongs to the added space Reading and the other two to none, which yields both
// label forms: "Reading – News" and plain "Inbox".
model::Workflow workflow() {
  model::Workflow flow;
  flow.views = {{.name = "inbox", .label = "Inbox"},
                {.name = "requests", .label = "Requests"},
                {.name = "news", .label = "News"}};
  flow.added_spaces = {{.name = "reading", .label = "Reading", .views = {"news"}}};
  return flow;
}

TEST(PlacementWords, NameThePlaceAndWhy) {
  // Only r1 has a name to look up, so a placement by rule "gone" shows the bare id. Likewise
  // "elsewhere" matches no view and is shown as it stands.
  const std::vector<bucket::Rule> rules{{.id = "r1", .name = "Papers"}};
  const std::pair<bucket::Placement, std::string_view> cases[] = {
      {place::Trash{}, "It is in Trash."},
      {place::Later{}, "It is in Later."},
      {place::Moved{"news"}, "The person moved it to Reading \u2013 News."},
      {place::Declined{}, "Its sender is declined."},
      {place::Waiting{}, "Its sender is waiting in Requests."},
      {place::Rule{"r1", "news"}, "Rule \"Papers\" put it in Reading \u2013 News."},
      {place::Rule{"gone", "inbox"}, "Rule \"gone\" put it in Inbox."},
      {place::Routed{"elsewhere"}, "Its sender is approved to elsewhere."},
      {place::Approved{}, "Its sender is approved and nothing else places it, so it is in Inbox."},
  };
  for (const auto& [placement, words] : cases) {
    EXPECT_EQ(placement_words(placement, workflow(), rules), words);
  }
  EXPECT_EQ(place_label(place::Junk{}, workflow()), "Junk");
}

TEST(ThreadPlacement, ExplainsTheConversationOrRefusesAnUnknownMessage) {
  ServedWorkspace served;
  served.store({received("a@example.org", "t1", 100)});
  const auto answer = served.get("/threads/a%40example.org/placement");
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(served.validate("/threads/{message_id}/placement", answer), "valid");
  const auto why = must(json::read<PlacementResponse>(answer.body)).why;
  ASSERT_TRUE(why);
  // Only the start is compared, because the view's label comes from the workspace's own workflow,
  // not from workflow() above.
  EXPECT_TRUE(why->starts_with("Its sender is waiting in ")) << *why;
  EXPECT_EQ(served.get("/threads/none/placement").status, 404);
}

}  // namespace
}  // namespace zarno::server::api
