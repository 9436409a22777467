#include "src/main_view/list/mail_rows.hpp"

#include <algorithm>
#include <format>
#include <optional>

#include "src/main_view/list/row_texts.hpp"
#include "src/text/labels.hpp"
#include "src/text/words.hpp"

namespace zarno::main_view::stream {
namespace {

std::string name_of(const model::ViewMessage& message, const RowContext& context) {
  if (message.recipient && !context.drafts) return std::format("To: {}", *message.recipient);
  if (message.from_name) return *message.from_name;
  if (message.from) return *message.from;
  return "Unknown sender";
}

// A read row is "Earlier" only below the last unread row and the rows read in place, so that a
// row read among the unread ones neither heads a section of its own, nor splits the unread rows
// in two, nor stands in "Earlier" out of its order.
std::string band_of(const model::ViewMessage& message, const RowContext& context,
                    bool after_unread) {
  if (context.search) return "Results";
  if (context.has_unread && !message.unread && after_unread) return "Earlier";
  return "";
}

// What a screen reader says for the row: what the row shows, in the order it shows it. The
// sender and the subject, the marks beside them (the account, the hold in Later, the count where
// the row shows one, pinned, files), the date and, for an unread row, "unread".
std::string spoken_of(const MailRow& row) {
  std::vector<std::string> parts{row.name, row.subject};
  if (!row.account.empty()) parts.push_back(row.account_tip);
  if (!row.until.empty()) parts.push_back(row.until);
  if (!row.count.empty()) parts.push_back(row.count_tip);
  if (row.pinned) parts.emplace_back("pinned");
  if (row.clip) parts.emplace_back("has attachments");
  if (!row.when_full.empty()) parts.push_back(row.when_full);
  if (row.unread) parts.emplace_back("unread");
  return text::joined(parts, ", ");
}

// The drawn ids that are no longer shown, when the shown ones are the others in the same order;
// none when they are not.
std::optional<std::vector<std::string>> left_rows(const std::vector<std::string>& drawn,
                                                  const Shown& shown) {
  if (shown.messages.size() >= drawn.size()) return std::nullopt;
  std::vector<std::string> left;
  std::size_t at = 0;
  for (const auto& id : drawn) {
    if (at < shown.messages.size() && shown.messages[at].message_id == id) {
      ++at;
    } else {
      left.push_back(id);
    }
  }
  if (at != shown.messages.size()) return std::nullopt;
  return left;
}

}  // namespace

bool has_unread(const Shown& shown, bool search) {
  return shown.unread_first && !search &&
         std::ranges::any_of(shown.messages, &model::ViewMessage::unread);
}

MailRow mail_row(const model::ViewMessage& message, const Target& target, const RowContext& context,
                 std::vector<MailCommand> commands, bool after_unread) {
  auto dates_of = dates(*context.zone, message.date, context.clock);
  const auto count = std::max<std::int64_t>(message.count, 0);
  MailRow row;
  row.id = message.message_id;
  row.band = band_of(message, context, after_unread);
  row.unread = message.unread;
  if (context.drafts) {
    // A draft is the member's own: its face is the person it goes to.
    row.initials = text::initials(message.recipient.value_or("?"));
    row.color = std::string(face_color(message.recipient));
  } else {
    row.initials = text::initials(message.from_name.value_or(message.from.value_or("?")));
    row.color = std::string(face_color(message.from ? message.from : message.from_name));
  }
  row.name = name_of(message, context);
  row.account = message.account;
  row.account_tip = std::format("Account: {}", message.account);
  row.subject = message.subject.value_or("(no subject)");
  row.until = until(*context.zone, message.until, context.clock);
  row.snippet = message.snippet.value_or("");
  row.count = message.count >= 2 ? std::format("{}", message.count) : "";
  row.count_tip = std::format("{} {}", count, message.count == 1 ? "message" : "messages");
  row.clip = message.has_attachment;
  row.pinned = message.pinned;
  row.when = std::move(dates_of.short_text);
  row.when_full = std::move(dates_of.full);
  row.spoken = spoken_of(row);
  row.commands = std::move(commands);
  row.verdicts = context.kind == ListKind::requests && target.sender && context.can_write;
  if (row.verdicts) {
    row.approve_spoken = std::format("Approve {}", row.name);
    row.deny_spoken = std::format("Decline {}", row.name);
  }
  return row;
}

namespace {

// Turns `drawn` to the drawing kept aside when that is of the list now drawn, keeping the
// current one aside in its place; else, when another list is drawn, keeps a long drawing aside
// and starts afresh: the window is to do the same with its rows.
RowSend::Base turn_aside(Drawn& drawn, std::string_view list) {
  if (!drawn.inputs || drawn.list == list) return RowSend::Base::shown;
  constexpr std::size_t kAsideLeast = 200;
  if (drawn.aside && drawn.aside->list == list) {
    auto back = std::move(drawn.aside);
    back->passes = drawn.passes;
    drawn.aside = nullptr;
    auto shown = std::make_shared<Drawn>(std::move(drawn));
    drawn = std::move(*back);
    if (shown->built.size() >= kAsideLeast) drawn.aside = std::move(shown);
    return RowSend::Base::back;
  }
  // The longer drawing stays aside: a search's words typed one by one keep the list it searches.
  if (drawn.built.size() >= kAsideLeast &&
      (!drawn.aside || drawn.built.size() > drawn.aside->built.size())) {
    const auto passes = drawn.passes;
    drawn.aside = nullptr;
    auto kept = std::make_shared<Drawn>(std::move(drawn));
    drawn = Drawn{.passes = passes, .aside = std::move(kept)};
    return RowSend::Base::aside;
  }
  return RowSend::Base::shown;
}

}  // namespace

RowSend draw_mail_rows(Drawn& drawn, Inputs inputs, std::shared_ptr<const Shown> kept,
                       const RowContext& context, const RowCommands& commands) {
  // Rows drawn anew or back from aside are not the ones the window shows: every row goes out.
  const auto base = turn_aside(drawn, context.list);
  const bool turned = base != RowSend::Base::shown;
  const bool usable = drawn.inputs && *drawn.inputs == inputs;
  // A step of the selection draws the list again over the very rows it drew last.
  if (usable && kept && drawn.shown == kept && !turned) return {};
  const auto& shown = *kept;
  // The rows are drawn over the kept ones in place: a row reached a second time in this drawing
  // (a repeated id) and a row no longer shown count as not drawn before.
  const auto pass = ++drawn.passes;
  std::vector<std::string> changed;
  // The changed rows among those drawn before, which come first in `changed` when the drawing
  // only adds rows below them.
  std::size_t changed_drawn = 0;
  bool repeated = false;
  bool reordered = false;
  const auto before = drawn.ids.size();
  const auto last_unread = std::ranges::find_last_if(shown.messages, &model::ViewMessage::unread);
  // Rows read here lead with the unread ones, in their order: "Earlier" begins below them, so
  // that its rows stand in the list's order too.
  const auto first_earlier =
      std::max(shown.unread_rows,
               last_unread.begin() == shown.messages.end()
                   ? std::size_t{0}
                   : static_cast<std::size_t>(last_unread.begin() - shown.messages.begin()) + 1);
  for (std::size_t i = 0; i < shown.messages.size(); ++i) {
    const auto& message = shown.messages[i];
    const auto& id = message.message_id;
    reordered |= i < before && drawn.ids[i] != id;

    auto found = drawn.built.find(id);
    const bool old = found != drawn.built.end() && found->second.pass != pass;
    repeated |= found != drawn.built.end() && !old;
    const bool after_unread = i >= first_earlier;
    if (usable && old &&
        (found->second.message == shown.messages.row(i) || *found->second.message == message) &&
        found->second.row.band == band_of(message, context, after_unread)) {
      // An equal message read again is the one kept, so that the next drawing need not look
      // into it.
      found->second.message = shown.messages.row(i);
      found->second.pass = pass;
      continue;
    }
    auto row = mail_row(message, shown.targets[i], context, commands(id), after_unread);
    if (!old || found->second.row != row) {
      changed.push_back(id);
      if (i < before) ++changed_drawn;
    }
    drawn.built.insert_or_assign(id, Built{shown.messages.row(i), std::move(row), pass});
  }
  std::erase_if(drawn.built, [pass](const auto& entry) { return entry.second.pass != pass; });

  RowSend send;
  send.base = base;
  const bool structure = turned || reordered || shown.messages.size() != before;
  const bool grown =
      !turned && !reordered && !repeated && before > 0 && shown.messages.size() > before;
  auto left = !turned && structure && changed.empty() && !repeated ? left_rows(drawn.ids, shown)
                                                                   : std::nullopt;
  // Back from aside with every row as it was kept: the window holds those rows already.
  const bool kept_as_is = base == RowSend::Base::back && !reordered && !repeated &&
                          changed.empty() && shown.messages.size() == before;
  if (kept_as_is) {
    send.kind = RowSend::Kind::kept;
  } else if (grown) {
    send.kind = RowSend::Kind::appended;
    for (std::size_t i = 0; i < changed_drawn; ++i)
      send.rows.push_back(drawn.built.at(changed[i]).row);
    send.appended.reserve(shown.messages.size() - before);
    for (std::size_t i = before; i < shown.messages.size(); ++i) {
      send.appended.push_back(drawn.built.at(shown.messages[i].message_id).row);
      drawn.ids.push_back(shown.targets[i].id);
    }
  } else if (left) {
    send.kind = RowSend::Kind::removed;
    send.removed = std::move(*left);
  } else if (structure) {
    send.kind = RowSend::Kind::all;
    send.rows = drawn_rows(drawn, shown);
  } else if (!changed.empty()) {
    send.kind = RowSend::Kind::changed;
    for (const auto& id : changed) send.rows.push_back(drawn.built.at(id).row);
  }
  if (structure && !grown && !kept_as_is) {
    drawn.ids.clear();
    for (const auto& target : shown.targets) drawn.ids.push_back(target.id);
  }
  drawn.inputs = std::move(inputs);
  drawn.list = context.list;
  drawn.shown = repeated ? nullptr : std::move(kept);
  return send;
}

std::vector<MailRow> drawn_rows(const Drawn& drawn, const Shown& shown) {
  std::vector<MailRow> rows;
  rows.reserve(shown.messages.size());
  for (const auto& message : shown.messages) rows.push_back(drawn.built.at(message.message_id).row);
  return rows;
}

}  // namespace zarno::main_view::stream
