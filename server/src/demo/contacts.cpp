/*
 * Builds the fixed texts of the demo workspace: two account records, a table of hand-written
 * correspondents and a second group assembled by index arithmetic. The generated group starts from
 * bar-separated name lists, which are split into views; each person's position in the list then
 * picks an organisation, a subject, a body and an account by remainder. The fixed table and the
 * generated entries are joined in that order into one list. Nothing reads a clock or a random
 * source, so repeated calls give equal results, and reordering a list changes the entries derived
 * from it.
 */
#include <cstddef>
#include <format>
#include <ranges>
#include <string>

#include "platform/src/text.hpp"
#include "server/src/demo/data_set.hpp"

namespace zarno::server::demo {
namespace {

// Holds 19 names, the same 19 that `generated` uses as its modulus: a twentieth name would never
// be picked, and with 18 the checked `at` would throw at position 18. The bar that ends each
// source line matters too, because adjacent literals are joined and "Common Ground" would
// otherwise run into "Brightwell".
constexpr std::string_view kOrganisations =
    "Juniper Labs|Northwind Studio|Harbor and Pine|Morrow Analytics|Copperline|Common Ground|"
    "Brightwell|Fable Works|Cedar Systems|Goodweather|Atlas Supply|Lantern Health|Bluebird Press|"
    "Kite and Key|Oakline Design|Signal House|Riverbend|Hearthside|Orbit Works";

// The surnames cycle through Ashby, Brook, Calder and Dunn.
constexpr std::string_view kPeople =
    "Ada Ashby|Ben Brook|Cora Calder|Dev Dunn|Elena Ashby|Felix Brook|Grace Calder|Hugo Dunn|"
    "Iris Ashby|Jack Brook|Kira Calder|Leo Dunn|Mina Ashby|Noah Brook|Olive Calder|Pablo Dunn|"
    "Quinn Ashby|Rosa Brook|Sami Calder|Tara Dunn|Umar Ashby|Vera Brook|Wes Calder|Xena Dunn|"
    "Yara Ashby|Zane Brook|Alma Calder|Bruno Dunn|Clara Ashby|Diego Brook|Edith Calder|Finn Dunn|"
    "Gia Ashby|Henry Brook|Ines Calder|Jude Dunn|Kai Ashby|Lena Brook";

// Index-aligned with kBodies: both are picked with the same remainder, so entry 5, "Following up
// from Tuesday", goes with the body that begins "Good to meet on Tuesday". Insert, move or remove
// entries in both arrays together. Fewer than 12 initialisers would still compile and leave empty
// texts at the end.
constexpr std::array<std::string_view, 12> kSubjects{
    "A quick introduction",
    "Question about next month",
    "Invitation to the studio open house",
    "Could we compare notes?",
    "Proposal for your review",
    "Following up from Tuesday",
    "A resource your team may like",
    "Coffee while I'm in town?",
    "Partnership idea",
    "Notes from the workshop",
    "Can I send over a sample?",
    "Your feedback would help",
};

// "{company}" is filled in by `generated` and may stand anywhere in a text, also directly before
// "'s". The bodies at index 4 and 9 have no placeholder and pass through unchanged.
constexpr std::array<std::string_view, 12> kBodies{
    "I run the design practice at {company}. A mutual friend suggested we talk about how you "
    "handle screening — happy to keep it to fifteen minutes.",
    "Are you around the week of the 14th? We're planning the {company} offsite and I'd love your "
    "read on the agenda before it's locked.",
    "We're opening the new {company} studio on the 20th, 5–8pm. Come by, bring anyone — there "
    "will be food and very little speechmaking.",
    "We've been building something adjacent at {company} and keep hitting the same walls you "
    "wrote about. Would you trade notes over a call?",
    "The proposal we discussed is below. The second section is where I'd most like your "
    "pushback; the numbers in the third are still soft.",
    "Good to meet on Tuesday. Two things I promised: the reading list, and an intro to our ops "
    "lead at {company} — both coming this week.",
    "We wrote up how {company} runs its weekly review. It's short and not a pitch; it just "
    "seemed like the kind of thing your team would use.",
    "I'm in town the 9th and 10th for {company} meetings. Coffee one of those mornings? I can "
    "come to whichever side of the river you're on.",
    "{company} is looking for a partner on the data side of a small pilot this autumn. It seemed "
    "like a fit — worth a conversation?",
    "Here are the notes from the workshop, cleaned up. The action items are at the top; the rest "
    "is context for anyone who wasn't in the room.",
    "We make the notebooks {company} uses internally. I'd like to send you one — no strings, I'm "
    "just curious what you make of the paper.",
    "We're deciding between two directions for {company}'s onboarding and you've seen more of "
    "these than anyone. Ten minutes of your reaction would help.",
};

// The items are views into `joined`, not copies, so the characters behind it must outlive the
// result. Both lists passed here are constants with static storage, which is why views can be kept
// after the vector itself is gone.
std::vector<std::string_view> split_bars(std::string_view joined) {
  std::vector<std::string_view> items;
  // Two bars in a row would give an empty item, and an empty input gives no items at all.
  for (auto item : std::views::split(joined, '|')) items.emplace_back(item.begin(), item.end());
  return items;
}

// "Ada Ashby" gives ada.ashby: lower-cased, anything else a dot, no dot at either end or twice.
std::string local_part(std::string_view name) {
  // Works on a lower-cased copy in place: separators become dots first, so that the trimming below
  // has a single character to look for.
  std::string dotted = text::ascii_lower(name);
  for (char& c : dotted) {
    if (!text::is_ascii_alnum(c)) c = '.';
  }
  // With " Ada " the copy is now ".ada.", `first` is 1 and the last other character is at 3, so
  // three characters are kept. The early return covers a name without letters or digits, for which
  // both searches would give npos and the length would be meaningless.
  const auto first = dotted.find_first_not_of('.');
  if (first == std::string::npos) return {};
  dotted = dotted.substr(first, dotted.find_last_not_of('.') - first + 1);
  return replace_all(std::move(dotted), "..", ".");
}

// "Harbor and Pine" gives harborandpine.
std::string domain(std::string_view organisation) {
  // Characters that are not ASCII letters or digits are dropped rather than replaced, so the words
  // of a name run together into one domain label.
  std::string letters;
  for (const char c : text::ascii_lower(organisation)) {
    if (text::is_ascii_alnum(c)) letters += c;
  }
  return letters;
}

// Every choice is a remainder of `position`. Position 20, Umar Ashby, gets organisation 1
// (Northwind Studio), subject and body 8 ("Partnership idea") and, as 20 % 3 is 2, the personal
// account. The 38 people use each organisation twice, 19 positions apart, and since 19 is no
// multiple of 12 the two colleagues write different texts: Ada Ashby at position 0 has text 0,
// Tara Dunn at 19 has text 7.
Contact generated(std::size_t position, std::string_view person) {
  // Copies the view out of a temporary vector; it stays valid because it points into
  // kOrganisations and not into the vector.
  const auto organisation = split_bars(kOrganisations).at(position % 19);
  return Contact{
      .address = std::format("{}@{}.example", local_part(person), domain(organisation)),
      .name = std::string(person),
      .subject = std::string(kSubjects[position % kSubjects.size()]),
      .body =
          replace_all(std::string(kBodies[position % kBodies.size()]), "{company}", organisation),
      .view = "pending",
      .account = position % 3 == 0 ? "work" : "personal",
      .count = 2,
      .attachment = std::nullopt,
  };
}

// Lets the table below be written with plain literals, turning each view into the owned string
// that Contact holds. Leaving out the last argument means no attachment.
Contact fixed(std::string_view address, std::string_view name, std::string_view subject,
              std::string_view body, std::string_view view, std::string_view account,
              std::uint32_t count,
              std::optional<std::pair<std::string, std::string>> attachment = std::nullopt) {
  // Positional initialisation: the order must follow the member order of Contact. The first six
  // members are all strings, so a swap there would compile without complaint and put texts in the
  // wrong fields.
  return Contact{std::string(address),
                 std::string(name),
                 std::string(subject),
                 std::string(body),
                 std::string(view),
                 std::string(account),
                 count,
                 std::move(attachment)};
}

}  // namespace

// `text` is taken by value and edited in place, so callers can move a string in and get the same
// buffer back where it is large enough. Precondition: `from` is not empty, because an empty
// pattern is found at every position.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a replacement that itself contains `from` is
  // not expanded again. Replacing "{company}" with "Copperline" at 0 continues at 10, the length
  // of the new text, not at 9.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The order is relied on: scale.cpp takes the front entry as the personal account and indexes the
// pair by parity, even for personal and odd for work. The hosts are all loopback, so the records
// name no real mail server.
std::vector<AccountRecord> accounts() {
  return {
      AccountRecord{.name = "personal",
                    .provider = ProviderKind::jmap,
                    .email = "sam@rivera.test",
                    .password = "demo",
                    .session_url = "http://127.0.0.1:1/demo"},
      AccountRecord{.name = "work",
                    .provider = ProviderKind::imap,
                    .email = "sam@example.com",
                    .password = "demo",
                    .host = "127.0.0.1",
                    .port = 1,
                    .smtp_host = "127.0.0.1",
                    .smtp_port = 1},
  };
}

// The counts add up to 71; with two for each of the 38 generated correspondents, 76, that makes
// the 147 messages demo.hpp gives for the data set, so a changed count or a new row changes that
// total. The receipt and the ticket take their senders from the constants in data_set.hpp, which
// keeps these rows and the constants that mark back-dated conversations in step.
std::vector<Contact> contacts() {
  using Attachment = std::pair<std::string, std::string>;
  return {
      fixed("priya@example.com", "Priya Raman", "Q3 roadmap — lock the review?",
            "Can we push the review to Thursday and lock the launch milestones before then?",
            "inbox", "work", 3),
      fixed("elliot@hartwoodworks.example", "Elliot Hart", "Carpenter info",
            "Here’s the carpenter who built our dining table. He said he has room in October.",
            "inbox", "personal", 4, Attachment{"table-detail.jpg", "image/jpeg"}),
      fixed("nora@bellwellness.example", "Nora Bell", "Re: Tests and recommendations",
            "80–100oz is plenty in my opinion. I added the lab notes below so we can compare.",
            "inbox", "personal", 9),
      fixed("marcus@webbproperties.example", "Marcus Webb", "Lease renewal: signed copy",
            "Both signatures are in and the renewal starts on the first.", "inbox", "personal", 12,
            Attachment{"lease-renewal.pdf", "application/pdf"}),
      fixed("records@maplestreetvet.example", "Maple Street Vet", "Biscuit’s vaccine record",
            "Attached is Biscuit’s updated vaccine record for your files. His next booster is due "
            "in May.",
            "inbox", "personal", 2, Attachment{"biscuit-vaccines.pdf", "application/pdf"}),
      fixed("hannah@oakparkparents.example", "Hannah Cole", "Carpool for the field trip",
            "I can drive Thursday morning if you can take the afternoon run. Does that work for "
            "you?",
            "inbox", "personal", 2),
      fixed("jonas@example.com", "Jonas Berg", "Notes from the design review",
            "Notes from today’s review are below. The two open questions are at the end.", "inbox",
            "work", 3),
      fixed("ruth@riverafamily.example", "Ruth Rivera", "Thanksgiving plans",
            "We’re thinking of hosting this year. Could you bring the pies again?", "inbox",
            "personal", 4),
      fixed("theo@summitwall.example", "Theo Park", "Saturday climbing session",
            "The wall opens at 9 and I booked us a lane until noon. Still in?", "inbox", "personal",
            2),
      fixed("digest@fieldnotesweekly.example", "Field Notes Weekly",
            "A quieter way to plan the week",
            "This week: a practical reset ritual, three thoughtful essays, and one very good "
            "notebook.",
            "reading", "personal", 2),
      fixed("newsletter@producthabits.example", "Product Habits", "Five teams on saying no well",
            "We interviewed five product teams about the small rules that keep roadmaps focused.",
            "reading", "work", 3),
      fixed("hello@localtable.example", "Local Table", "Late-summer tomatoes, three ways",
            "The market is full of tomatoes. Here are three dinners that make the most of them.",
            "reading", "personal", 8),
      fixed(kReceiptSender, "Paywell", "Loopsuite Receipt #1823-0342",
            "Your payment of $102.48 was successful. Keep the attached receipt for your records.",
            "records", "work", 2, Attachment{"receipt-1823-0342.pdf", "application/pdf"}),
      fixed(kTicketSender, "Prairie Rail", "Your trip to Chicago is confirmed",
            "Reservation 4D8K2 is confirmed. Train 48 departs Denver Union Station at 19:10.",
            "records", "personal", 3, Attachment{"ticket-4D8K2.pdf", "application/pdf"}),
      fixed("notifications@codeforge.example", "Codeforge", "[zarno] Release workflow completed",
            "The release workflow completed successfully. 48 checks passed in 7 minutes.",
            "records", "work", 10),
      fixed("offers@coinrocket.example", "CoinRocket", "Triple your rewards today",
            "A limited-time token offer selected for your account.", "out", "personal", 2),
  };
}

std::vector<Contact> all_contacts() {
  // The hand-written entries come first, so the generated ones start at index 16 of the result.
  auto list = contacts();
  const auto people = split_bars(kPeople);
  // `position` counts people from 0, not places in `list`: Ada Ashby is position 0 although she
  // lands at index 16. A new hand-written row therefore leaves the generated texts alone, while a
  // name inserted into kPeople shifts everything derived for the people after it.
  for (std::size_t position = 0; position < people.size(); ++position) {
    list.push_back(generated(position, people[position]));
  }
  return list;
}

}  // namespace zarno::server::demo
