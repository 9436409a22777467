#pragma once

// Internal to the demo: the texts of the data set and the correspondents made from them.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "server/src/demo/demo.hpp"

namespace zarno::server::demo {

// The name under which the demo user writes.
inline constexpr std::string_view kUserName = "Sam Rivera";

// The newest conversation's base time, 2026-08-31T00:00:00Z; each older one is two days earlier.
inline constexpr std::int64_t kBaseTime = 1788134400;

// The user's answers; "{first}" stands for the correspondent's first name.
inline constexpr std::array<std::string_view, 5> kReplies{
    "Thanks, {first}. That works for me.",
    "Sounds good, {first} — let's do that. I'll send a time.",
    "Got it, thanks. Give me until Thursday and I'll have an answer.",
    "Appreciate you sending this over, {first}. Reading it tonight.",
    "Yes — and thanks for the nudge, it had slipped. More soon.",
};

// The correspondents' later messages.
inline constexpr std::array<std::string_view, 8> kFollowUps{
    "Circling back on this in case it slipped past you — no rush, but I'd love to close the loop "
    "this week.",
    "Any thoughts on the below? Happy to hop on a call if that's easier than typing it out.",
    "One more thing I forgot to mention: the date isn't fixed yet, so say if another week suits "
    "you better.",
    "Bumping this to the top of your inbox — completely understand if it's not the right time.",
    "Quick nudge on this. If it's a no, that's fine too; I'd just rather know than wonder.",
    "Did this reach you? A few of my messages have gone astray lately, so forgive the repeat if it "
    "did.",
    "Following up with the detail I owed you — it's at the bottom, under the quoted bit.",
    "I know it's a busy week. Whenever you get to this is fine; nothing here is urgent.",
};

// The correspondents whose conversations are dated back: the rail ticket by 1095 days and the
// receipt by 400.
inline constexpr std::string_view kTicketSender = "updates@prairierail.example";
inline constexpr std::string_view kReceiptSender = "receipts@paywell.example";

// A retained attachment content: message id, part id, bytes.
struct Retained {
  std::string message_id;
  std::string part_id;
  std::string content;
};

// Appends the attachment parts of a message, found again in its raw text, to `retained`.
Result<void> collect_attachments(std::string_view message_id, std::string_view raw,
                                 std::vector<Retained>& retained);

// The text with every `from` replaced by `to`, left to right without overlap.
std::string replace_all(std::string text, std::string_view from, std::string_view to);

// The 16 hand-written correspondents followed by the 38 generated screener requests.
std::vector<Contact> all_contacts();

}  // namespace zarno::server::demo
