#include "src/text/addresses.hpp"

#include <gtest/gtest.h>

namespace zarno::text {
namespace {

// What the writer writes, the reader reads back: names with commas, quotes, backslashes and
// letters beyond ASCII among them.
TEST(Mailboxes, AWrittenEntryReadsBackAsItsMailbox) {
  const Mailbox cases[] = {
      {"Ana Müller", "ana@example.org"},
      {"Hart, Kim", "kim@example.org"},
      {"Kim \"KH\" Hart \\ Co.", "kh@example.org"},
      {"", "bo@example.org"},
  };
  for (const auto& mailbox : cases) {
    SCOPED_TRACE(mailbox.name);
    const auto entry = mailbox_entry(mailbox);
    EXPECT_EQ(mailboxes(entry + ", next@example.org"),
              (std::vector<Mailbox>{mailbox, {"", "next@example.org"}}));
  }
  EXPECT_EQ(mailbox_entry({"Ana Müller", "ana@example.org"}), "Ana Müller <ana@example.org>");
  EXPECT_EQ(mailbox_entry({"Hart, Kim", "kim@example.org"}), "\"Hart, Kim\" <kim@example.org>");
}

// A bare address or a text of another shape is no named mailbox, and is taken whole.
TEST(Mailboxes, AnEntryOfAnotherShapeIsTakenWhole) {
  EXPECT_EQ(named_mailbox("ana@example.org"), std::nullopt);
  EXPECT_EQ(named_mailbox("Ana <ana@example.org"), std::nullopt);
  EXPECT_EQ(mailboxes(" ana@example.org ,, not an address "),
            (std::vector<Mailbox>{{"", "ana@example.org"}, {"", "not an address"}}));
  EXPECT_EQ(named_mailbox(" <ana@example.org> "), (Mailbox{"", "ana@example.org"}));
}

}  // namespace
}  // namespace zarno::text
