#include <algorithm>
#include <format>
#include <string_view>
#include <utility>

#include "platform/src/async/blocking.hpp"
#include "platform/src/log.hpp"
#include "src/compose_view/compose_view.hpp"
#include "src/compose_view/unsent.hpp"
#include "src/engine/main_window.hpp"

namespace zarno::compose_view {
namespace {

using unsent::Stage;

// What became of a message handed over for sending before the stop.
enum class Went {
  // Its send waits in the device's queue, to go from there once.
  queued,
  // It is in Sent.
  sent,
  // Neither: it was not sent.
  not_sent,
  // It cannot be told: the queue or Sent could not be read, or the copy keeps no Message-ID.
  unknown,
};

// The queue is read before Sent: a send leaves the queue only once its sent copy is stored, so a
// send in neither did not go.
async::Task<Went> went(const client::Client& client,
                       const std::optional<std::vector<server::action::QueuedAction>>& queue,
                       const unsent::Copy& copy) {
  if (!queue) co_return Went::unknown;
  if (queued_send(*queue, copy.id) != nullptr) co_return Went::queued;
  if (!copy.message_id) co_return Went::unknown;
  // Only the service's answer that it has no such message means it did not go: a read that failed
  // otherwise tells nothing, and taking it for absence would let the message be sent twice.
  const auto read = co_await client.message(*copy.message_id);
  if (read) co_return Went::sent;
  co_return read.error().is<client::ApiError::Absent>() ? Went::not_sent : Went::unknown;
}

// What the main window says of the messages put in Drafts of one kind alone.
std::string told_alone(std::size_t unknown, std::size_t unsent, std::size_t written) {
  if (unknown == 1) {
    return "A message may have been sent before Zarno stopped: it is in Drafts; look in Sent "
           "before sending it again";
  }
  if (unknown > 1) {
    return std::format(
        "{} messages may have been sent before Zarno stopped: they are in Drafts; look in Sent "
        "before sending them again",
        unknown);
  }
  if (unsent == 1) return "A message was not sent before Zarno stopped: it is in Drafts";
  if (unsent > 1) {
    return std::format("{} messages were not sent before Zarno stopped: they are in Drafts",
                       unsent);
  }
  if (written == 1) return "The message you were writing when Zarno stopped is in Drafts";
  return std::format("{} messages you were writing when Zarno stopped are in Drafts", written);
}

// What the main window says of the messages put in Drafts: every one is counted, those that may
// have gone first, then the unsent ones, then those being written.
std::string told(std::size_t unknown, std::size_t unsent, std::size_t written) {
  if ((unknown > 0) + (unsent > 0) + (written > 0) == 1)
    return told_alone(unknown, unsent, written);
  auto text = std::format("{} messages from before Zarno stopped are in Drafts:",
                          unknown + unsent + written);
  const char* between = " ";
  const auto part = [&](std::size_t count, std::string_view one, std::string_view more) {
    if (count == 0) return;
    text += std::format("{}{} {}", std::exchange(between, "; "), count, count == 1 ? one : more);
  };
  part(unknown, "may have been sent: look in Sent before sending it again",
       "may have been sent: look in Sent before sending them again");
  part(unsent, "was not sent", "were not sent");
  part(written, "you were writing", "you were writing");
  return text;
}

}  // namespace

async::Task<void> recover(std::shared_ptr<app::App> app, std::shared_ptr<MainWindow> main) {
  auto copies = co_await async::blocking([&] { return unsent::left_behind(*app); });
  if (copies.empty()) co_return;
  auto client = main->client();
  std::optional<std::vector<server::action::QueuedAction>> queue;
  if (std::ranges::any_of(copies, [](const auto& copy) { return copy.stage != Stage::writing; })) {
    if (auto listed = co_await client.actions()) queue = *std::move(listed);
  }
  std::size_t unknown = 0;
  std::size_t unsent = 0;
  std::size_t written = 0;
  for (auto& copy : copies) {
    auto fate = Went::not_sent;
    if (copy.stage != Stage::writing) {
      fate = co_await went(client, queue, copy);
      if (fate == Went::queued || fate == Went::sent) {
        co_await unsent::removed(app, copy.id);
        continue;
      }
    }
    if (holds_content(copy.draft)) {
      if (auto stored = co_await store_draft(client, copy.id, std::move(copy.draft)); !stored) {
        log::error("unsent", "a message left from the last run was not put in Drafts",
                   {{"error", stored.error().text()}});
        continue;
      }
      ++(copy.stage == Stage::writing ? written : fate == Went::unknown ? unknown : unsent);
    }
    co_await unsent::removed(app, copy.id);
  }
  if (unknown + unsent + written == 0) co_return;
  const auto text = told(unknown, unsent, written);
  log::warn("unsent", text);
  // A notice that stays: what became of a message must not pass unseen at the window's opening.
  main->show_notice(unknown + unsent > 0 ? "error" : "save", text);
  main->refresh();
}

}  // namespace zarno::compose_view
