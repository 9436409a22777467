/*
 * Works out, without touching a window, the values the compose window shows for a message. The
 * draw function appends slot-and-value pairs to two vectors, one for single inputs and one for
 * lists, while small helpers build the texts and rows. The sender address is settled once and then
 * feeds the label, the spoken name, the plain value and the marked identity row, so these agree.
 * The layout form picks one of two columns in a constant table and also decides how much of the
 * sender is written out.
 */
#include "src/compose_view/drawn.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "platform/src/text.hpp"
#include "src/compose_view/slots.hpp"
#include "src/text/files.hpp"

namespace zarno::compose_view {
namespace {

// The layout words of each form, by input: gaps of the theme's metrics for the card's insets, the
// From row, the bar's lead and the space beside the From value. The addresses' scroll ends at the
// From row and, at the desk, reaches the card's end edge: the card's start room lies inside it, and
// it keeps the ring's width of room at its end and foot, where it would cut the From row's focus
// ring. The subject line below it has the same room but at its foot.
struct LayoutWords {
  ravu::ui::InputSlot input;
  std::string_view desk;
  std::string_view phone;
};

// Both columns belong to the same slots, so a render in one form sets each of these inputs that
// the other form set, and no word of the earlier form lingers. A slot stays listed even where its
// two words are equal, as for the title's lead.
constexpr std::array kLayout{
    LayoutWords{input::panel_gap, "none", "control"},
    LayoutWords{input::card_padding, "none", ""},
    LayoutWords{input::fields_padding, "card-y none none none", "none"},
    LayoutWords{input::fields_room, "none ring ring card-x", "none card-x"},
    LayoutWords{input::subject_room, "none ring none card-x", "none card-x"},
    LayoutWords{input::body_padding, "none none none card-x", "none"},
    LayoutWords{input::from_padding, "none card-x none none", ""},
    LayoutWords{input::from_gap, "field-value", "control"},
    LayoutWords{input::send_emphasis, "ink-fade", "ink"},
    LayoutWords{input::title_lead, "none none none bar-x", "none none none bar-x"},
};

// A name made only of white space counts as no name.
bool blank(std::string_view text) { return platform::text::trim(text).empty(); }

// An identity without a usable name shows its address as the name and leaves the address column
// empty, so the address is not written twice.
std::vector<json::Value> identity_rows(const std::vector<server::IdentityRecord>& identities,
                                       std::string_view from) {
  std::vector<json::Value> rows;
  for (std::size_t i = 0; i < identities.size(); ++i) {
    const auto& identity = identities[i];
    const bool named = identity.name && !blank(*identity.name);
    json::Object row;
    row["email"] = identity.email;
    row["name"] = named ? *identity.name : identity.email;
    row["address"] = named ? identity.email : std::string();
    // The last row has no line under it: three identities give "bottom", "bottom", "none".
    row["edge"] = i + 1 < identities.size() ? "bottom" : "none";
    // The match is exact, so an address that differs only in case is not marked as current.
    row["current"] = identity.email == from;
    rows.emplace_back(std::move(row));
  }
  return rows;
}

std::string from_label(const std::vector<server::IdentityRecord>& identities,
                       const std::string& from, compose::BodyForm form) {
  if (form == compose::BodyForm::desk) {
    const auto found = std::ranges::find(identities, from, &server::IdentityRecord::email);
    if (found != identities.end() && found->name) return std::format("{} <{}>", *found->name, from);
  }
  return from;
}

}  // namespace

// The message's own address is not checked against the identities: one that is no longer among
// them is still shown, and then no picker row is current.
std::string shown_from(const compose::Message& message,
                       const std::vector<server::IdentityRecord>& identities) {
  if (!message.from.empty()) return message.from;
  const auto* identity = compose::default_identity(identities);
  return identity != nullptr ? identity->email : std::string();
}

// A reply takes precedence over a forward when both are set. The results are literals, so the view
// outlives the message.
std::string_view window_title(const compose::Message& message) {
  if (message.reply_to) return "Reply";
  return message.forwarded ? "Forward" : "New message";
}

json::Value attachment_row(const server::bucket::DraftAttachmentInput& attachment) {
  json::Object row;
  row["id"] = attachment.id;
  row["badge"] = text::file_badge(attachment.content_type, attachment.filename);
  row["name"] = attachment.filename;
  // The size is unsigned and is capped before the cast, since a value above the largest signed one
  // would otherwise turn negative.
  row["size"] = text::file_size(static_cast<std::int64_t>(
      std::min<std::uint64_t>(attachment.size, std::numeric_limits<std::int64_t>::max())));
  row["remove-label"] = "Remove " + attachment.filename;
  return json::Value(std::move(row));
}

Drawn draw(const compose::Message& message, const std::vector<server::IdentityRecord>& identities,
           compose::BodyForm form) {
  const bool phone = form == compose::BodyForm::phone;
  Drawn drawn;
  // Whatever converts to a string view, such as a literal or a std::string, is passed on as text;
  // the flags take the other branch.
  auto set = [&](ravu::ui::InputSlot slot, const auto& value) {
    if constexpr (std::is_convertible_v<decltype(value), std::string_view>) {
      drawn.inputs.emplace_back(slot.index, json::Value(std::string_view(value)));
    } else {
      drawn.inputs.emplace_back(slot.index, json::Value(value));
    }
  };
  set(input::form, phone ? "phone" : "desk");
  set(input::one_panel, !phone);
  set(input::two_panels, phone);
  for (const auto& words : kLayout) set(words.input, phone ? words.phone : words.desk);
  set(input::window_title, window_title(message));
  set(input::from_shape, identities.empty() ? "free" : "pick");
  const auto from = shown_from(message, identities);
  set(input::from_label, from_label(identities, from, form));
  // A screen reader names the row by the sender it shows, not by its caption alone.
  set(input::from_name,
      std::format("From {}", from_label(identities, from, compose::BodyForm::desk)));
  set(input::from, from);
  set(input::to, message.to);
  set(input::cc, message.cc);
  set(input::bcc, message.bcc);
  set(input::subject, message.subject);
  // A Cc or Bcc that holds something shows the extra fields even when they were not opened by
  // hand, so no recipient is hidden.
  const bool extra = message.extra || !message.cc.empty() || !message.bcc.empty();
  set(input::extra_shown, extra);
  set(input::extra_hidden, !extra);
  set(input::can_send, message.addressed());

  drawn.lists.emplace_back(input::identities.index, identity_rows(identities, from));
  std::vector<json::Value> people;
  for (const auto& [address, name] : message.people) {
    json::Object row;
    row["address"] = address;
    row["name"] = name;
    people.emplace_back(std::move(row));
  }
  drawn.lists.emplace_back(input::people.index, std::move(people));
  std::vector<json::Value> faults;
  // Rows follow the order To, Cc, Bcc, and a faulty address found in two fields gets two rows.
  // Addresses without a fault get none.
  for (const auto* field : {&message.to, &message.cc, &message.bcc}) {
    for (const auto& address : compose::addresses(*field)) {
      if (auto reason = compose::address_fault(address)) {
        json::Object row;
        row["address"] = address;
        row["reason"] = *std::move(reason);
        faults.emplace_back(std::move(row));
      }
    }
  }
  drawn.lists.emplace_back(input::address_faults.index, std::move(faults));
  std::vector<json::Value> attachments;
  attachments.reserve(message.attachments.size());
  for (const auto& attachment : message.attachments)
    attachments.push_back(attachment_row(attachment));
  drawn.lists.emplace_back(input::attachments.index, std::move(attachments));
  set(input::files_shown, !message.attachments.empty());
  return drawn;
}

}  // namespace zarno::compose_view
