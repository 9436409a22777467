#include <algorithm>
#include <format>

#include "platform/src/async/blocking.hpp"
#include "platform/src/log.hpp"
#include "src/compose_view/compose_view.hpp"
#include "src/compose_view/unsent.hpp"
#include "src/engine/main_window.hpp"

namespace zarno::compose_view {
namespace {

using unsent::Stage;

// Whether the device's queue holds the send of the draft: taken before the stop, it goes from
// there.
bool send_queued(const std::vector<server::action::QueuedAction>& queue, std::string_view draft) {
  const auto target = std::format("draft:{}", draft);
  return std::ranges::any_of(queue, [&](const server::action::QueuedAction& action) {
    return action.kind == "send" && action.target == target;
  });
}

// What the main window says of the messages put in Drafts; the unsent ones come first.
std::string told(std::size_t unsent, std::size_t written) {
  if (unsent == 1) return "A message was not sent before Zarno stopped: it is in Drafts";
  if (unsent > 1) {
    return std::format("{} messages were not sent before Zarno stopped: they are in Drafts",
                       unsent);
  }
  if (written == 1) return "The message you were writing when Zarno stopped is in Drafts";
  return std::format("{} messages you were writing when Zarno stopped are in Drafts", written);
}

}  // namespace

async::Task<void> recover(std::shared_ptr<app::App> app, std::shared_ptr<MainWindow> main) {
  auto copies = co_await async::blocking([&] { return unsent::left_behind(*app); });
  if (copies.empty()) co_return;
  auto client = main->client();
  std::optional<std::vector<server::action::QueuedAction>> queue;
  if (std::ranges::any_of(copies, [](const auto& copy) { return copy.stage == Stage::sending; })) {
    if (auto listed = co_await client.actions()) queue = *std::move(listed);
  }
  std::size_t unsent = 0;
  std::size_t written = 0;
  for (auto& [stage, id, draft] : copies) {
    if (stage == Stage::sending) {
      // Whether its send was taken is not known yet: the copy waits for the next start.
      if (!queue) continue;
      if (send_queued(*queue, id)) {
        co_await unsent::removed(app, id);
        continue;
      }
    }
    if (holds_content(draft)) {
      if (auto stored = co_await store_draft(client, id, std::move(draft)); !stored) {
        log::error("unsent", "a message left from the last run was not put in Drafts",
                   {{"error", stored.error().text()}});
        continue;
      }
      ++(stage == Stage::writing ? written : unsent);
    }
    co_await unsent::removed(app, id);
  }
  if (unsent + written == 0) co_return;
  const auto text = told(unsent, written);
  log::warn("unsent", text);
  main->flash(unsent > 0 ? "error" : "save", text);
  main->refresh();
}

}  // namespace zarno::compose_view
