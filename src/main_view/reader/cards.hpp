#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "server/src/api/read_records.hpp"
#include "server/src/bucket/identities.hpp"
#include "server/src/bucket/settings.hpp"
#include "src/main_view/choices.hpp"

// What the reader shows of a conversation, worked out from the loaded records alone: the folding
// of long conversations, the lines of each message card, its remote-image offers, the people and
// tags of the details, and the reply bar's label. Every function is pure and may be called from
// any thread.
namespace zarno::main_view::reader {

// How a conversation of n messages folds: the first `earlier` messages hide behind the "earlier
// messages" row, those from there up to `first_open` are one-line rows in the fold, and the rest
// are cards.
struct Fold {
  std::size_t earlier = 0;
  std::size_t first_open = 0;

  enum class Place { earlier, folded, loose };
  Place place(std::size_t index) const;
  // Whether anything is folded or hidden.
  bool any() const { return earlier > 0 || earlier < first_open; }
};

// Without `earlier_shown`, a conversation of five or more keeps its last four in view; the fold
// ends at the first expanded message before the last.
Fold fold(const server::api::ThreadResponse& thread, const std::set<std::string>& expanded,
          bool earlier_shown);

// The sender's display name: the name, else the address, else "Unknown sender".
std::string sender_name(const server::api::ThreadMessageResponse& message);

// The first 160 characters of the plain body with its white space collapsed to single spaces.
std::string summary(const server::api::ThreadMessageResponse& message);

// "to " and the recipients' names: each named as the first message from that address names
// itself, else by the name written in the entry, else by the address.
std::string to_line(const server::api::ThreadMessageResponse& message,
                    const server::api::ThreadResponse& thread);

// The e-mail header block of a card, a line each: From, To, Cc and Delivered to when not empty,
// Date (`when_full`), Subject, Message-ID and Account.
std::string header_block(const server::api::ThreadMessageResponse& message,
                         std::string_view when_full, std::string_view account);

// The quotation as shown: each line without its leading ">" marks and one space after them.
std::string shown_quote(std::string_view quotation);

// What the body of a card shows.
BodyKind body_kind(const server::api::ThreadMessageResponse& message, bool has_html, bool fetching,
                   std::optional<bool> reachable);

// The senders whose remote images always load: the texts of the preference
// "load_images_from" when it is an array; empty without settings.
std::set<std::string> image_senders(const std::optional<server::bucket::Settings>& settings);

// The remote-image offers of one card.
struct Offers {
  // The images are shown: the sender is allowed, or the member loaded them once.
  bool shown = false;
  bool offer = false;
  bool remote_offer = false;
  bool always_offer = false;
  std::string remote_label;
  std::string always_label;
};

Offers offers(const server::api::ThreadMessageResponse& message, bool has_html,
              const std::set<std::string>& senders, bool loaded_once);

// Whether an address is one of the member's sending identities, in any ASCII letter case.
bool mine(std::string_view address, const std::vector<server::IdentityRecord>& identities);

// "Reply to " and whom a reply goes to, then "…": the last sender, or, when the member wrote the
// last message, its other recipients. "Reply…" for an empty conversation.
std::string reply_label(const server::api::ThreadResponse& thread,
                        const std::vector<server::IdentityRecord>& identities);

// One sender of the conversation, in order of first appearance.
struct Sender {
  std::string name;
  std::string address;
};

std::vector<Sender> people(const server::api::ThreadResponse& thread);

// The people line: the others' names as a list ("a, b and c"), followed by "you" when the member
// is among them.
std::string people_line(const std::vector<Sender>& people,
                        const std::vector<server::IdentityRecord>& identities);

// The tags of the opened message worth showing: at most eight, without the placement and
// bookkeeping tags.
std::vector<std::string> visible_tags(
    const std::optional<server::api::MessageDetailResponse>& detail);

// The verbs row is narrow, its buttons packed at its start rather than spread over its width: in
// the narrow size classes, and at "w1100" or "w1240" when the reader shares the width with the
// list (or, at "w1100", with the details rail).
bool narrow_verbs(std::string_view size_class, bool side_by_side, bool rail_shown);

}  // namespace zarno::main_view::reader
