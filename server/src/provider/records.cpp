/*
 * Gives provider handles and write actions their text forms, and handles their hash. Action names
 * come from one table looked up by variant index, shared by the debug text and the stored kind.
 */
#include "server/src/provider/records.hpp"

#include <array>
#include <format>
#include <functional>

#include "platform/src/error.hpp"

namespace zarno::server::provider {
namespace {

void mix(std::size_t& seed, std::size_t value) {
  seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// Rows follow the order of the alternatives in WriteAction; a row out of place would name the
// wrong action. The second column is what queued writes store, so changing a word there affects
// writes already queued.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kActionNames{{
    {"MarkRead", "mark_read"},
    {"MarkUnread", "mark_unread"},
    {"Pin", "pin"},
    {"Unpin", "unpin"},
    {"Archive", "archive"},
    {"Trash", "trash"},
    {"Delete", "delete"},
    {"Move", "move"},
}};

}  // namespace

std::string debug_text(const ProviderRef& ref) {
  if (const auto* imap = std::get_if<Imap>(&ref)) {
    return std::format("Imap {{ mailbox: {}, uid: {}, uid_validity: {} }}", quoted(imap->mailbox),
                       imap->uid, imap->uid_validity);
  }
  return std::format("Jmap {{ email_id: {} }}", quoted(std::get<Jmap>(ref).email_id));
}

std::size_t ProviderRefHash::operator()(const ProviderRef& ref) const {
  // Starting from the variant index separates the two handle kinds. Only fields that equality
  // compares may be mixed in, or equal handles could hash differently.
  std::size_t seed = ref.index();
  if (const auto* imap = std::get_if<Imap>(&ref)) {
    mix(seed, std::hash<std::string>{}(imap->mailbox));
    mix(seed, imap->uid);
    mix(seed, imap->uid_validity);
  } else {
    mix(seed, std::hash<std::string>{}(std::get<Jmap>(ref).email_id));
  }
  return seed;
}

std::string debug_text(const WriteAction& action) {
  std::string text(kActionNames[action.index()].first);
  if (const auto* move = std::get_if<Move>(&action))
    text += std::format("({})", quoted(move->folder));
  return text;
}

std::string_view stored_kind(const WriteAction& action) {
  // The view points into the static table and stays valid. A Move gives just "move", without its
  // folder.
  return kActionNames[action.index()].second;
}

}  // namespace zarno::server::provider
