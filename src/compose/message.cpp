/*
 * Builds the compose window's message for each way of starting one, and converts address fields
 * and body HTML between the forms shown, stored and sent. A reply starts from a blank message, and
 * a reply to all and a forward start from that reply, overwriting what differs. Each builder ends
 * by copying the finished contents into the opening, against which later edits show. Address text
 * comes in through typed_addresses, which moves names into the people list, and goes out through
 * named_addresses, which puts them back.
 */
#include "src/compose/message.hpp"

#include <algorithm>
#include <format>
#include <iterator>

#include "platform/src/error.hpp"
#include "platform/src/http/headers.hpp"
#include "platform/src/text.hpp"
#include "platform/src/utf8.hpp"
#include "src/text/addresses.hpp"
#include "src/text/quoting.hpp"

namespace zarno::compose {
namespace {

using platform::http::same_name;

bool listed(const std::vector<std::string>& list, std::string_view address) {
  return std::ranges::any_of(list, [&](const auto& entry) { return same_name(entry, address); });
}

bool own(const std::vector<IdentityRecord>& identities, std::string_view address) {
  return std::ranges::any_of(
      identities, [&](const auto& identity) { return same_name(identity.email, address); });
}

// The identity the answered message was sent to, looked for in To, then Cc, then Delivered-To.
const IdentityRecord* recipient_identity(const std::vector<IdentityRecord>& identities,
                                         const ThreadMessageResponse& answered) {
  // The field decides before the identity does: one found in To wins over one in Cc, whatever
  // their places in the list. Within one field the first identity in the list wins, not the first
  // address.
  for (const auto* field : {&answered.to, &answered.cc, &answered.delivered_to}) {
    const auto found = std::ranges::find_if(
        identities, [&](const auto& identity) { return listed(*field, identity.email); });
    if (found != identities.end()) return &*found;
  }
  return default_identity(identities);
}

// The result is a view into the identity's own text, so the identity must outlive its use. A
// missing identity and one without a signature both give none.
std::optional<std::string_view> signature_of(const IdentityRecord* identity) {
  if (identity == nullptr || !identity->signature) return std::nullopt;
  return *identity->signature;
}

std::string join(const std::vector<std::string>& pieces) {
  std::string out;
  for (const auto& piece : pieces) {
    if (!out.empty()) out += ", ";
    out += piece;
  }
  return out;
}

std::string id_at(std::chrono::system_clock::time_point now) {
  return std::format(
      "{}", std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count());
}

// "Name <address>", the address or the name alone, or "" when the sender is unknown.
std::string sender_line(const ThreadMessageResponse& message) {
  // An empty name counts as none, so the line never reads as a blank before the bracketed address.
  const bool has_name = message.from_name && !message.from_name->empty();
  if (message.from && has_name) return std::format("{} <{}>", *message.from_name, *message.from);
  if (message.from) return *message.from;
  if (message.from_name) return *message.from_name;
  return "";
}

std::string header_lines(const ThreadMessageResponse& message, std::string_view date) {
  const std::pair<std::string_view, std::string> lines[] = {
      {"From", sender_line(message)},
      {"Subject", message.subject.value_or("")},
      {"Date", std::string(date)},
      {"To", join(message.to)},
  };
  std::string out;
  for (const auto& [label, value] : lines) {
    // A header without a value loses its whole line, label included, and leaves no blank line
    // behind.
    if (value.empty()) continue;
    if (!out.empty()) out += '\n';
    out += std::format("{}: {}", label, value);
  }
  return out;
}

bool well_formed(std::string_view address) { return !address_fault(address); }

// The length of the white space at the start of the text.
std::size_t white_space_at(std::string_view text) {
  std::size_t length = 0;
  while (length < text.size()) {
    // Steps by whole characters, so white space encoded in several bytes is skipped entire. The
    // loop advances only by the decoded length.
    const auto decoded = platform::utf8::decode(text.substr(length));
    if (!platform::text::is_white_space(decoded.scalar)) break;
    length += decoded.length;
  }
  return length;
}

// The length of the word at the start of the text: a quoted name to its closing quote, an address
// in angle brackets to its ">", or anything else up to white space or the start of either; none
// for a quote or a bracket left open.
std::optional<std::size_t> word_at(std::string_view text) {
  // The text must not be empty, and the caller must have skipped leading white space, or the last
  // branch could return a length of 0 and the caller's loop would stand still.
  if (text.front() == '"') {
    for (std::size_t at = 1; at < text.size(); ++at) {
      // A backslash takes the next character with it, so an escaped quote does not close the name:
      // "a\"b" is one word of 6 bytes between and including its outer quotes, not one of 4.
      if (text[at] == '\\') {
        ++at;
      } else if (text[at] == '"') {
        return at + 1;
      }
    }
    return std::nullopt;
  }
  if (text.front() == '<') {
    const auto close = text.find('>');
    return close == std::string_view::npos ? std::nullopt : std::optional(close + 1);
  }
  std::size_t end = 0;
  while (end < text.size() && text[end] != '"' && text[end] != '<') {
    const auto decoded = platform::utf8::decode(text.substr(end));
    if (platform::text::is_white_space(decoded.scalar)) break;
    end += decoded.length;
  }
  return end;
}

// The entries of a piece that holds several, parted by white space alone: whole addresses
// ("ada@ashby.test bo@bell.test") and names with their address in angle brackets ("cy@cole.test
// Ann Lee <ann@lee.test>"), each name taken whole with its spaces and quotes. None when the piece
// holds one entry or less, or words that belong to no address, as a name without its brackets.
std::vector<std::string> spaced_entries(std::string_view piece) {
  std::vector<std::string> entries;
  // Where the name being read began, while words of one are read.
  std::optional<std::size_t> name;
  for (std::size_t at = white_space_at(piece); at < piece.size();) {
    const auto length = word_at(piece.substr(at));
    if (!length) return {};
    const auto word = piece.substr(at, *length);
    if (word.front() == '<') {
      // A bracketed address with no name before it starts its own entry.
      const auto start = name.value_or(at);
      entries.emplace_back(piece.substr(start, at + *length - start));
      name.reset();
    } else if (!name && word.front() != '"' && well_formed(word)) {
      entries.emplace_back(word);
    } else if (!name) {
      name = at;
    }
    at += *length;
    at += white_space_at(piece.substr(at));
  }
  // A name still open has no address to belong to. Returning nothing here makes typed_addresses
  // keep the whole piece as typed, so no words are lost.
  if (name || entries.size() < 2) return {};
  return entries;
}

}  // namespace

// The pointer leads into the given list and holds only while that list stays unchanged.
const IdentityRecord* default_identity(const std::vector<IdentityRecord>& identities) {
  if (identities.empty()) return nullptr;
  const auto marked = std::ranges::find_if(identities, &IdentityRecord::is_default);
  return marked != identities.end() ? &*marked : &identities.front();
}

Message Message::blank(const std::vector<IdentityRecord>& identities,
                       std::chrono::system_clock::time_point now) {
  const auto* identity = default_identity(identities);
  Message message{
      .id = id_at(now),
      .from = identity != nullptr ? identity->email : "",
      .body_html = text::with_signature("", std::nullopt, signature_of(identity)),
  };
  // Taken last, since it copies the fields: anything set after it would count as an edit by the
  // user.
  message.opening = message.contents();
  return message;
}

Message Message::draft(const Draft& stored) {
  Message message{
      .id = stored.id,
      .from = stored.from,
      .subject = stored.subject,
      .body_html = stored.body_html,
      .body_text = stored.body_text.value_or(""),
      .reply_to = stored.reply_to,
      .stored = true,
  };
  // A draft keeps each address with its name; the fields show the addresses, the names go with
  // them as the people the message knows.
  message.to = typed_addresses(stored.to, message.people);
  // The three calls share one people list, so a name met in To is kept over another name for the
  // same address in Cc or Bcc.
  message.cc = typed_addresses(stored.cc, message.people);
  message.bcc = typed_addresses(stored.bcc, message.people);
  for (const auto& attachment : stored.attachments) {
    message.attachments.push_back({.id = attachment.id,
                                   .filename = attachment.filename,
                                   .content_type = attachment.content_type,
                                   .size = attachment.size});
  }
  message.opening = message.contents();
  return message;
}

Message Message::reply(const std::vector<IdentityRecord>& identities,
                       const ThreadMessageResponse& answered,
                       std::chrono::system_clock::time_point now) {
  auto message = blank(identities, now);
  // The blank message used the default identity; the sender here, and the signature below, follow
  // the identity that was written to, which may be another.
  const auto* identity = recipient_identity(identities, answered);
  message.from = identity != nullptr ? identity->email : "";

  // From oneself to Ada and oneself, the reply goes to Ada alone. If To held only own addresses,
  // the field is left empty for the user to fill.
  if (answered.from && own(identities, *answered.from)) {
    std::vector<std::string> others;
    for (const auto& address : answered.to) {
      if (!own(identities, address)) others.push_back(address);
    }
    message.to = join(others);
  } else {
    message.to = answered.from.value_or("");
  }

  message.subject = answered.subject.value_or("");
  // "RE: Plan" stays as it is, "Plan" becomes "Re: Plan", and a missing subject becomes "Re: ".
  if (!platform::text::starts_with_ascii_case(message.subject, "re:"))
    message.subject = "Re: " + message.subject;

  // Replaces the blank body whole, along with the default identity's signature in it. The empty
  // paragraph in front leaves a place to write above the quotation.
  message.body_html = "<p></p>" + text::quote_block(answered.body_text) +
                      text::signature_block(signature_of(identity));
  message.reply_to = answered.message_id;
  // Taken again, because the opening that came from the blank message no longer matches the
  // fields.
  message.opening = message.contents();
  return message;
}

Message Message::reply_all(const std::vector<IdentityRecord>& identities,
                           const ThreadMessageResponse& answered,
                           std::chrono::system_clock::time_point now) {
  auto message = reply(identities, answered, now);
  // Shared by both calls of take, so an address used in To is not repeated in Cc. To must
  // therefore be filled first: from Ada, to oneself and Bo, with Ada and Cy in Cc, gives To Ada,
  // Bo and Cc Cy.
  std::vector<std::string> taken;
  const auto take = [&](const std::vector<std::string>& candidates) {
    std::vector<std::string> kept;
    for (const auto& address : candidates) {
      if (own(identities, address) || listed(taken, address)) continue;
      taken.push_back(address);
      kept.push_back(address);
    }
    return join(kept);
  };
  std::vector<std::string> to_candidates;
  // The sender goes in front of the other recipients; when the sender is oneself, take drops the
  // address.
  if (answered.from) to_candidates.push_back(*answered.from);
  to_candidates.insert(to_candidates.end(), answered.to.begin(), answered.to.end());
  message.to = take(to_candidates);
  message.cc = take(answered.cc);
  message.opening = message.contents();
  return message;
}

Message Message::forward(const std::vector<IdentityRecord>& identities,
                         const ThreadMessageResponse& forwarded, std::string_view date,
                         std::vector<DraftAttachmentInput> attachments,
                         std::chrono::system_clock::time_point now) {
  auto message = reply(identities, forwarded, now);
  // Finds again the identity that reply chose, as the message keeps only its address. Without
  // identities the address is empty, nothing is found and no signature is added.
  const auto identity = std::ranges::find(identities, message.from, &IdentityRecord::email);
  const auto signature = signature_of(identity != identities.end() ? &*identity : nullptr);

  // Starts over from the original subject, since the reply's already carries "Re: ". "FW: Plan"
  // stays as it is, and "Re: Plan" becomes "Fwd: Re: Plan".
  message.subject = forwarded.subject.value_or("");
  if (!platform::text::starts_with_ascii_case(message.subject, "fwd:") &&
      !platform::text::starts_with_ascii_case(message.subject, "fw:")) {
    message.subject = "Fwd: " + message.subject;
  }
  message.body_html = text::text_block("Begin forwarded message:") +
                      text::forward_block(header_lines(forwarded, date), forwarded.body_text) +
                      text::signature_block(signature);
  message.to.clear();
  message.attachments = std::move(attachments);
  // A forward answers nothing. Without this, starts_in_body would take it for a reply once To is
  // filled.
  message.reply_to.reset();
  message.forwarded = true;
  message.opening = message.contents();
  return message;
}

Message Message::named(Message message, const std::vector<ThreadMessageResponse>& thread) {
  for (const auto& sender : thread) {
    if (!sender.from || !sender.from_name || sender.from_name->empty()) continue;
    // People already on the message, such as those read from a draft's fields, keep their names;
    // the thread only adds to them.
    const bool known = std::ranges::any_of(
        message.people, [&](const auto& person) { return person.first == *sender.from; });
    if (!known) message.people.emplace_back(*sender.from, *sender.from_name);
  }
  return message;
}

Opening Message::contents() const {
  Opening opening{.to = to, .cc = cc, .bcc = bcc, .subject = subject, .body_html = body_html};
  // Attachments count by id and order, so adding, removing or moving one makes the contents differ
  // from the opening.
  for (const auto& attachment : attachments) opening.attachment_ids.push_back(attachment.id);
  return opening;
}

std::optional<std::string> Message::refusal() const {
  // The order here decides which fault is named first: To, then Cc, then Bcc. One address in any
  // of the three is enough to pass the first check, so a message with Bcc alone may go.
  const auto fields = {addresses(to), addresses(cc), addresses(bcc)};
  if (std::ranges::all_of(fields, [](const auto& list) { return list.empty(); })) {
    return "Not sent: add someone to send it to";
  }
  for (const auto& list : fields) {
    for (const auto& address : list) {
      if (auto fault = address_fault(address)) {
        return std::format("Not sent: {} is not an address. {}", quoted(address), *fault);
      }
    }
  }
  return std::nullopt;
}

bool Message::starts_in_body() const {
  return (reply_to.has_value() || stored) && !addresses(to).empty();
}

std::vector<std::string> addresses(std::string_view field) { return text::address_entries(field); }

std::string typed_addresses(std::string_view field,
                            std::vector<std::pair<std::string, std::string>>& people) {
  std::string joined(field);
  // Done before the split, because addresses separates at commas only.
  std::ranges::replace(joined, ';', ',');
  std::vector<std::string> out;
  std::vector<std::string> entries;
  for (auto& piece : addresses(joined)) {
    auto spaced = spaced_entries(piece);
    // No spaced entries means that the piece is a single entry or could not be parted, so it goes
    // on whole.
    if (spaced.empty()) spaced.push_back(std::move(piece));
    std::ranges::move(spaced, std::back_inserter(entries));
  }
  for (auto& entry : entries) {
    // Text that does not read as a mailbox is passed on untouched, which leaves it visible in the
    // field for the user to correct.
    auto form = text::named_mailbox(entry);
    if (!form) {
      out.push_back(std::move(entry));
      continue;
    }
    auto& [name, address] = *form;
    const bool known =
        std::ranges::any_of(people, [&](const auto& person) { return person.first == address; });
    if (!name.empty() && !known) people.emplace_back(address, std::move(name));
    out.push_back(std::move(address));
  }
  std::string text;
  for (const auto& address : out) {
    if (!text.empty()) text += ", ";
    text += address;
  }
  return text;
}

std::vector<std::string> named_addresses(
    std::string_view field, const std::vector<std::pair<std::string, std::string>>& people) {
  std::vector<std::string> out;
  for (auto& address : addresses(field)) {
    const auto person = std::ranges::find_if(
        people, [&](const auto& entry) { return entry.first == address && !entry.second.empty(); });
    // A malformed address goes out bare even when a name is known for it.
    if (person == people.end() || !well_formed(address)) {
      out.push_back(std::move(address));
      continue;
    }
    out.push_back(text::mailbox_entry({.name = person->second, .address = std::move(address)}));
  }
  return out;
}

std::string named_field(std::string_view field,
                        const std::vector<std::pair<std::string, std::string>>& people) {
  return join(named_addresses(field, people));
}

std::string sent_html(std::string_view body_html) {
  constexpr std::string_view kBlanks = " \t\n\f\r";
  std::string out;
  out.reserve(body_html.size());
  // Everything before this place has been copied to the output; each round copies on from here. As
  // an example, "<p></p>" comes out as "<p style="margin:0"><br></p>".
  std::size_t at = 0;
  for (auto open = body_html.find('<'); open != std::string_view::npos;
       open = body_html.find('<', at)) {
    // The tag ends at the first ">" outside a quoted value.
    auto close = open + 1;
    // Each double quote switches between inside and outside a value, so the ">" in title="a>b"
    // does not end the tag.
    for (bool quoted = false; close < body_html.size() && (quoted || body_html[close] != '>');
         ++close) {
      if (body_html[close] == '"') quoted = !quoted;
    }
    // A tag that never closes is no tag to change; the copy after the loop takes it over as it
    // stands.
    if (close == body_html.size()) break;
    const auto tag = body_html.substr(open, close + 1 - open);
    // The space after the letter keeps tags such as "<pre>" from passing as paragraphs.
    const bool paragraph = tag == "<p>" || tag.starts_with("<p ");
    // Leaves out the closing ">" so that the style can still be put inside the tag.
    out += body_html.substr(at, close - at);
    // A paragraph is one line, as in the editor and the plain text, not a block with room
    // around it.
    if (paragraph && tag.find("style=") == std::string_view::npos) out += R"( style="margin:0")";
    out += '>';
    at = close + 1;
    if (!paragraph) continue;
    // With only white space left the search returns npos, and the limit to the size keeps substr
    // from throwing.
    const auto inside = std::min(body_html.find_first_not_of(kBlanks, at), body_html.size());
    // The line break goes in before the paragraph's white space, which is still uncopied and
    // follows in the next round.
    if (body_html.substr(inside).starts_with("</p>")) out += "<br>";
  }
  out += body_html.substr(at);
  return out;
}

std::optional<std::string> address_fault(std::string_view address) {
  // White space is looked for first, so "Ann Lee" is told about its space and not about the
  // missing at sign.
  for (auto rest = address; !rest.empty();) {
    const auto decoded = platform::utf8::decode(rest);
    if (platform::text::is_white_space(decoded.scalar)) return "An address has no spaces";
    rest.remove_prefix(decoded.length);
  }
  const auto at = address.find('@');
  // An empty address also ends here, as it has no at sign.
  if (at == std::string_view::npos) return "An address needs an @";
  if (address.find('@', at + 1) != std::string_view::npos) return "An address has only one @";
  if (at == 0) return "Nothing before the @";
  if (at + 1 == address.size()) return "Nothing after the @";
  return std::nullopt;
}

}  // namespace zarno::compose
