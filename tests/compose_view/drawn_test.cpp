/*
 * Checks what `draw` makes of a message, a list of identities and a form, with no window or engine
 * running. The result holds inputs and lists as pairs of slot index and value; `input_of` and
 * `rows_of` look one up and write it as JSON text, so that each expectation is a plain string
 * comparison. The tests cover the sender row, the spacing of the two forms, the title with its
 * extra rows, and the attachments.
 */
#include "src/compose_view/drawn.hpp"

#include <gtest/gtest.h>

#include "src/compose_view/slots.hpp"

namespace zarno::compose_view {
namespace {

using compose::BodyForm;
using server::IdentityRecord;

// The address serves as the id too, so it is copied twice while the name, used once, is moved.
IdentityRecord identity(std::string email, std::optional<std::string> name, bool is_default) {
  return {.id = email,
          .account = "a",
          .name = std::move(name),
          .email = email,
          .is_default = is_default};
}

// The input's value as JSON text.
std::string input_of(const Drawn& drawn, ravu::ui::InputSlot slot) {
  // A slot that was not set fails the test and gives an empty string, which no set input can
  // equal: even empty text is written as two quotation marks.
  for (const auto& [index, value] : drawn.inputs) {
    if (index == slot.index) return json::write(value);
  }
  ADD_FAILURE() << "input " << slot.index << " not set";
  return {};
}

std::string rows_of(const Drawn& drawn, ravu::ui::InputSlot slot) {
  for (const auto& [index, rows] : drawn.lists) {
    // A list set with no rows reads "[]", so it is told apart from a list that was not set at all.
    if (index == slot.index) return json::write(json::Value(json::Array(rows.begin(), rows.end())));
  }
  ADD_FAILURE() << "list " << slot.index << " not set";
  return {};
}

TEST(ComposeDrawing, AnEmptyFromShowsTheDefaultIdentityNamedOnTheDeskAndBareOnThePhone) {
  // A name of blanks and a missing name are treated alike: the address moves into the name column
  // and the address column stays empty. The default stands in the middle, so choosing the first or
  // last identity by mistake would show.
  const std::vector identities{identity("ann@example.com", "  ", false),
                               identity("bob@example.com", "Bob", true),
                               identity("cy@example.com", std::nullopt, false)};
  compose::Message message;
  const auto desk = draw(message, identities, BodyForm::desk);
  EXPECT_EQ(input_of(desk, input::from), R"("bob@example.com")");
  EXPECT_EQ(input_of(desk, input::from_label), R"("Bob <bob@example.com>")");
  EXPECT_EQ(input_of(desk, input::from_shape), R"("pick")");
  EXPECT_EQ(
      rows_of(desk, input::identities),
      R"([{"email":"ann@example.com","name":"ann@example.com","address":"","edge":"bottom","current":false},)"
      R"({"email":"bob@example.com","name":"Bob","address":"bob@example.com","edge":"bottom","current":true},)"
      R"({"email":"cy@example.com","name":"cy@example.com","address":"","edge":"none","current":false}])");
  // The default is only shown: drawing leaves the message's own sender empty.
  EXPECT_TRUE(message.from.empty());

  const auto phone = draw(message, identities, BodyForm::phone);
  EXPECT_EQ(input_of(phone, input::from_label), R"("bob@example.com")");
  EXPECT_EQ(input_of(phone, input::form), R"("phone")");
}

TEST(ComposeDrawing, EachFormTakesItsOwnSpacingWordsOfTheTheme) {
  struct Case {
    ravu::ui::InputSlot input;
    std::string desk;
    std::string phone;
  };
  // An empty word and "none" are different values here, as `card_padding` shows: "none" on the
  // desk, empty on the phone. `title_lead` is the one row where both forms agree.
  const Case cases[] = {
      {input::one_panel, "true", "false"},
      {input::two_panels, "false", "true"},
      {input::panel_gap, R"("none")", R"("control")"},
      {input::card_padding, R"("none")", R"("")"},
      {input::fields_padding, R"("card-y none none none")", R"("none")"},
      {input::body_padding, R"("none none none card-x")", R"("none")"},
      {input::from_padding, R"("none card-x none none")", R"("")"},
      {input::from_gap, R"("field-value")", R"("control")"},
      {input::send_emphasis, R"("ink-fade")", R"("ink")"},
      {input::title_lead, R"("none none none bar-x")", R"("none none none bar-x")"},
  };
  // One message and no identities for both drawings, so a difference between them can come only
  // from the form.
  const compose::Message message;
  const auto desk = draw(message, {}, BodyForm::desk);
  const auto phone = draw(message, {}, BodyForm::phone);
  for (const auto& c : cases) {
    EXPECT_EQ(input_of(desk, c.input), c.desk) << "input " << c.input.index;
    EXPECT_EQ(input_of(phone, c.input), c.phone) << "input " << c.input.index;
  }
}

TEST(ComposeDrawing, WithoutIdentitiesTheFromRowIsFreeTextAsTyped) {
  compose::Message message;
  // Half an address on purpose: the row has to return what was typed so far, without completing or
  // refusing it.
  message.from = "me@exa";
  const auto drawn = draw(message, {}, BodyForm::desk);
  EXPECT_EQ(input_of(drawn, input::from_shape), R"("free")");
  EXPECT_EQ(input_of(drawn, input::from), R"("me@exa")");
  EXPECT_EQ(rows_of(drawn, input::identities), "[]");
}

TEST(ComposeDrawing, TheTitleAndTheExtraRowsFollowTheMessage) {
  struct Case {
    std::optional<std::string> reply_to;
    bool forwarded;
    bool extra;
    std::string cc;
    std::string title;
    bool shown;
  };
  // The first case sets both a reply and a forward, and the reply decides the title. The extra
  // rows show for either of two reasons, each tried alone: a filled cc with `extra` false, then
  // `extra` true with an empty cc.
  const Case cases[] = {
      {"m1", true, false, "", "Reply", false},
      {std::nullopt, true, false, "x@y", "Forward", true},
      {std::nullopt, false, true, "", "New message", true},
  };
  for (const auto& c : cases) {
    compose::Message message;
    message.reply_to = c.reply_to;
    message.forwarded = c.forwarded;
    message.extra = c.extra;
    message.cc = c.cc;
    const auto drawn = draw(message, {}, BodyForm::desk);
    EXPECT_EQ(input_of(drawn, input::window_title), "\"" + c.title + "\"");
    EXPECT_EQ(input_of(drawn, input::extra_shown), c.shown ? "true" : "false") << c.title;
    EXPECT_EQ(input_of(drawn, input::extra_hidden), c.shown ? "false" : "true") << c.title;
  }
}

TEST(ComposeDrawing, AttachmentRowsCarryBadgeSizeAndRemoveLabel) {
  compose::Message message;
  message.to = "a@b";
  // 1536 bytes are 1.5 times 1024 and read "2 KB", so the size is not cut down to whole units.
  // File name and content type both say PDF, so this case does not tell which of them gives the
  // badge.
  message.attachments.push_back(
      {.id = "k1", .filename = "plan.pdf", .content_type = "application/pdf", .size = 1536});
  const auto drawn = draw(message, {}, BodyForm::desk);
  EXPECT_EQ(
      rows_of(drawn, input::attachments),
      R"([{"id":"k1","badge":"PDF","name":"plan.pdf","size":"2 KB","remove-label":"Remove plan.pdf"}])");
  // True here with a recipient but neither subject nor body, so those two are not needed for
  // sending.
  EXPECT_EQ(input_of(drawn, input::can_send), "true");
}

}  // namespace
}  // namespace zarno::compose_view
