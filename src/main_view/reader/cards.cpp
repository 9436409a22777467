/*
 * Derives the reader's texts and choices from thread, settings and identity records, keeping no
 * state between calls. Folding takes two steps: fold() sets two boundaries from the message count
 * and the expanded ids, and Fold::place() sorts an index against them. image_senders() yields the
 * kind of set offers() tests a sender against. mine() tells reply_label() and people_line() which
 * addresses are the member's, and people() builds the list people_line() takes. Missing optional
 * fields lead to a fallback text or an empty result, not an error.
 */
#include "src/main_view/reader/cards.hpp"

#include <algorithm>
#include <array>
#include <format>
#include <ranges>

#include "platform/src/text.hpp"
#include "platform/src/utf8.hpp"
#include "src/text/words.hpp"

namespace zarno::main_view::reader {
namespace {

using server::api::ThreadMessageResponse;
using server::api::ThreadResponse;
using text::joined;

constexpr std::size_t kSummaryLength = 160;
constexpr std::size_t kShownLast = 4;
// Must not exceed kFoldFrom, or the subtraction in fold() could wrap below zero; at 4 and 5, a
// folded thread hides at least one message.
constexpr std::size_t kFoldFrom = 5;
constexpr std::size_t kTagsShown = 8;

constexpr std::array<std::string_view, 8> kHiddenTagPrefixes = {
    "thread:", "account:", "dir:", "folder:", "role:", "to:", "has:", "landing:"};
// Matched as whole tags, unlike the prefixes above: "list" is hidden, "listing" is not.
constexpr std::array<std::string_view, 3> kHiddenTags = {"list", "auto", "reply"};

bool ascii_equal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) {
           return platform::text::ascii_lower(x) == platform::text::ascii_lower(y);
         });
}

// The address inside a recipient entry: after its last "<", without the closing ">" marks.
std::string_view entry_address(std::string_view entry) {
  const auto open = entry.rfind('<');
  if (open == std::string_view::npos) return entry;
  auto address = entry.substr(open + 1);
  while (address.ends_with('>')) address.remove_suffix(1);
  return address;
}

// The name written before the address of an entry, or the whole entry for a bare address.
std::string_view entry_name(std::string_view entry) {
  // Trimming comes first so that a closing quote followed by a space before "<" ends up last and
  // can be stripped. Without a "<", find gives npos and the whole entry is kept.
  auto name = platform::text::trim(entry.substr(0, entry.find('<')));
  while (name.starts_with('"')) name.remove_prefix(1);
  while (name.ends_with('"')) name.remove_suffix(1);
  return name;
}

}  // namespace

Fold::Place Fold::place(std::size_t index) const {
  // This test must come first: an expanded message among the hidden ones puts first_open below
  // earlier, and those messages still stay behind the row.
  if (index < earlier) return Place::earlier;
  if (index < first_open) return Place::folded;
  return Place::loose;
}

Fold fold(const ThreadResponse& thread, const std::set<std::string>& expanded, bool earlier_shown) {
  const auto count = thread.messages.size();
  // Keeps count - 1 below from wrapping on an empty thread.
  if (count == 0) return {};
  // With 7 messages and none expanded, earlier is 3 and first_open is 6: 0 to 2 are hidden, 3 to 5
  // folded, and 6 is a card. Expanding message 4 lowers first_open to 4, so only 3 stays folded.
  Fold fold{.earlier = count >= kFoldFrom && !earlier_shown ? count - kShownLast : 0,
            .first_open = count - 1};
  // Stops short of the last message, which is a card whether or not it is expanded.
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (expanded.contains(thread.messages[i].message_id)) {
      fold.first_open = i;
      break;
    }
  }
  return fold;
}

std::string sender_name(const ThreadMessageResponse& message) {
  if (message.from_name) return *message.from_name;
  if (message.from) return *message.from;
  return "Unknown sender";
}

std::string summary(const ThreadMessageResponse& message) {
  if (!message.body_text) return {};
  std::string text;
  for (const auto word : zarno::text::words(*message.body_text)) {
    if (!text.empty()) text += ' ';
    text += word;
    // A UTF-8 character takes at most four bytes, so 640 bytes hold at least 160 characters, and a
    // long body need not be read to its end.
    if (text.size() >= kSummaryLength * 4) break;  // enough bytes for any 160 characters
  }
  return std::string(utf8::prefix(text, kSummaryLength));
}

std::string to_line(const ThreadMessageResponse& message, const ThreadResponse& thread) {
  std::vector<std::string> names;
  for (const auto& entry : message.to) {
    const auto address = entry_address(entry);
    // The match is exact, letter case included, and a message without a sender never matches. Only
    // the first match counts: if its name is missing or empty, the entry's own name is used, even
    // if a later message has one.
    const auto known = std::ranges::find_if(
        thread.messages, [&](const ThreadMessageResponse& m) { return m.from == address; });
    if (known != thread.messages.end() && known->from_name && !known->from_name->empty()) {
      names.push_back(*known->from_name);
    } else {
      names.emplace_back(entry_name(entry));
    }
  }
  return "to " + joined(names, ", ");
}

std::string header_block(const ThreadMessageResponse& message, std::string_view when_full,
                         std::string_view account) {
  std::vector<std::string> lines;
  // The bracketed form needs both name and address; otherwise sender_name() gives whichever is
  // present, or its fallback.
  lines.push_back("From: " + (message.from_name && message.from
                                  ? std::format("{} <{}>", *message.from_name, *message.from)
                                  : sender_name(message)));
  lines.push_back("To: " + joined(message.to, ", "));
  if (!message.cc.empty()) lines.push_back("Cc: " + joined(message.cc, ", "));
  if (!message.delivered_to.empty()) {
    lines.push_back("Delivered to: " + joined(message.delivered_to, ", "));
  }
  lines.push_back(std::format("Date: {}", when_full));
  lines.push_back("Subject: " + message.subject.value_or("(no subject)"));
  lines.push_back("Message-ID: " + message.message_id);
  lines.push_back(std::format("Account: {}", account));
  return joined(lines, "\n");
}

std::string shown_quote(std::string_view quotation) {
  std::vector<std::string> shown;
  for (auto line : zarno::text::lines(quotation)) {
    while (line.starts_with('>')) line.remove_prefix(1);
    // Only one space goes, so deeper indentation survives. Marks are stripped only up to the first
    // other character: ">> a" becomes "a", but "> > a" becomes "> a".
    if (line.starts_with(' ')) line.remove_prefix(1);
    shown.emplace_back(line);
  }
  return joined(shown, "\n");
}

BodyKind body_kind(const ThreadMessageResponse& message, bool has_html, bool fetching,
                   std::optional<bool> reachable) {
  // The order sets the priority: a body already at hand is shown even during a fetch, and a fetch
  // hides the offline state. An unknown reachable does not equal false, so it ends as unavailable.
  if (message.body_available) return has_html ? BodyKind::html : BodyKind::text;
  if (fetching) return BodyKind::loading;
  if (reachable == false) return BodyKind::offline;
  return BodyKind::unavailable;
}

std::set<std::string> image_senders(const std::optional<server::bucket::Settings>& settings) {
  std::set<std::string> senders;
  if (!settings || !settings->prefs.is_object()) return senders;
  const auto* list = settings->prefs.get_object().if_contains("load_images_from");
  if (!list || !list->is_array()) return senders;
  for (const auto& entry : list->get_array()) {
    // Entries that are not strings are skipped, and the set merges duplicates.
    if (entry.is_string()) senders.emplace(entry.get_string());
  }
  return senders;
}

Offers offers(const ThreadMessageResponse& message, bool has_html,
              const std::set<std::string>& senders, bool loaded_once) {
  const bool allowed = message.from && senders.contains(*message.from);
  Offers offers;
  offers.shown = allowed || loaded_once;
  // A missing count of blocked images is taken as 0, so nothing is offered.
  offers.offer = message.body_available && has_html && message.blocked_images.value_or(0) > 0;
  offers.remote_offer = offers.offer && !offers.shown;
  // An allowed sender keeps this offer while the images show, as the way to withdraw the
  // permission. After a one-time load from a sender not allowed, neither offer remains.
  offers.always_offer = message.from && offers.offer && (allowed || !offers.shown);
  offers.remote_label =
      std::format("{} remote images blocked, load", message.blocked_images.value_or(0));
  offers.always_label =
      allowed ? "Stop always loading from this sender" : "Always load from this sender";
  return offers;
}

bool mine(std::string_view address, const std::vector<server::IdentityRecord>& identities) {
  return std::ranges::any_of(identities, [&](const server::IdentityRecord& identity) {
    return ascii_equal(identity.email, address);
  });
}

std::string reply_label(const ThreadResponse& thread,
                        const std::vector<server::IdentityRecord>& identities) {
  if (thread.messages.empty()) return "Reply…";
  const auto& last = thread.messages.back();
  std::string whom;
  if (last.from && mine(*last.from, identities)) {
    std::vector<std::string> names;
    for (const auto& entry : last.to) {
      if (mine(entry, identities)) continue;
      const auto from = std::ranges::find_if(thread.messages, [&](const ThreadMessageResponse& m) {
        return m.from && ascii_equal(*m.from, entry);
      });
      // The search matches only messages with a sender, so reading the address of the one found is
      // valid.
      names.push_back(from == thread.messages.end() ? entry
                                                    : from->from_name.value_or(*from->from));
    }
    whom = joined(names, ", ");
  } else {
    whom = sender_name(last);
  }
  return "Reply to " + whom + "…";
}

std::vector<Sender> people(const ThreadResponse& thread) {
  std::vector<Sender> people;
  for (const auto& message : thread.messages) {
    if (!message.from || message.from->empty()) continue;
    // Addresses are compared exactly here, and the name from the first message with an address
    // stays even if later ones differ.
    if (std::ranges::contains(people, *message.from, &Sender::address)) continue;
    people.push_back({.name = message.from_name.value_or(*message.from), .address = *message.from});
  }
  return people;
}

std::string people_line(const std::vector<Sender>& people,
                        const std::vector<server::IdentityRecord>& identities) {
  std::vector<std::string> names;
  bool you = false;
  for (const auto& person : people) {
    if (mine(person.address, identities)) {
      you = true;
    } else {
      names.push_back(person.name);
    }
  }
  // Added after the loop, so "you" comes last wherever the member first wrote: a, the member, b
  // gives "a, b and you".
  if (you) names.emplace_back("you");
  if (names.size() <= 1) return names.empty() ? std::string() : names.front();
  // A copy, since pop_back() would leave a reference dangling.
  const auto last = names.back();
  names.pop_back();
  return joined(names, ", ") + " and " + last;
}

std::vector<std::string> visible_tags(
    const std::optional<server::api::MessageDetailResponse>& detail) {
  std::vector<std::string> tags;
  if (!detail) return tags;
  for (const auto& tag : detail->tags) {
    // Counts kept tags only, so hidden ones do not use up the limit.
    if (tags.size() == kTagsShown) break;
    const bool hidden = std::ranges::contains(kHiddenTags, tag) ||
                        std::ranges::any_of(kHiddenTagPrefixes, [&](std::string_view prefix) {
                          return tag.starts_with(prefix);
                        });
    if (!hidden) tags.push_back(tag);
  }
  return tags;
}

bool narrow_verbs(std::string_view size_class, bool side_by_side, bool rail_shown) {
  if (size_class == "compact" || size_class == "w800") return true;
  if (size_class == "w1100") return side_by_side || rail_shown;
  if (size_class == "w1240") return side_by_side;
  // Any size class not named above gets the wide row.
  return false;
}

}  // namespace zarno::main_view::reader
