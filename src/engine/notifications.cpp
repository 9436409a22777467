/*
 * Turns batches of mail arrivals into desktop notifications and takes a click on one back to its
 * message. `run` gathers arrivals for one window of time and passes them to `notify`, which opens
 * the bucket, lets `collect` choose what to show and hands the list to `deliver` on the blocking
 * pool. Each notification carries its message id in its data, and `clicked` reads that same id
 * back from the interaction payload. The loop keeps no state between batches, so a message is kept
 * from repeating only within one batch.
 */
#include "src/engine/notifications.hpp"

#include <algorithm>
#include <set>

#include "platform/src/async/blocking.hpp"
#include "platform/src/async/runtime.hpp"
#include "platform/src/async/time.hpp"
#include "platform/src/log.hpp"
#include "ravu/plugins/notification/src/notification_plugin.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/workspaces/notification_views.hpp"
#include "src/engine/app.hpp"
#include "src/engine/copies.hpp"
#include "src/engine/main_window.hpp"
#include "src/engine/taskbar.hpp"

namespace zarno::notifications {
namespace {

// The text unless it is empty or only white space; notices show stored texts as they are.
std::string shown_or(const std::optional<std::string>& text, std::string_view fallback) {
  // The unsigned char matters: `isspace` is undefined for negative values, which the bytes of
  // UTF-8 text can be where char is signed.
  if (text && std::ranges::any_of(*text, [](unsigned char c) { return !std::isspace(c); })) {
    return *text;
  }
  return std::string(fallback);
}

Notification record(std::string title, std::string body, std::string_view message_id) {
  Notification notification;
  notification.title = std::move(title);
  notification.body = std::move(body);
  notification.data = json::Object{{"message_id", message_id}};
  return notification;
}

// The thread ids of the batch in one view: resurfaced threads as they are, and the threads of
// new received mail that is a member of the view; sorted, without repeats.
Result<std::vector<std::string>> touched_threads(server::Bucket& bucket,
                                                 const std::vector<server::Arrival>& batch,
                                                 const std::string& view) {
  std::vector<std::string> threads;
  const std::span<const std::string> views(&view, 1);
  for (const auto& arrival : batch) {
    if (const auto* resurfaced = std::get_if<server::Arrival::Resurfaced>(&arrival.body)) {
      threads.insert(threads.end(), resurfaced->ids.begin(), resurfaced->ids.end());
    } else {
      const auto& mail = std::get<server::Arrival::Mail>(arrival.body);
      auto fresh = TRY(bucket.fresh_threads(mail.ids, views));
      threads.insert(threads.end(), fresh.begin(), fresh.end());
    }
  }
  // `unique` drops only neighbouring repeats, so the sort has to come first: b, a, b becomes a, b,
  // b and then a, b.
  std::ranges::sort(threads);
  threads.erase(std::ranges::unique(threads).begin(), threads.end());
  return threads;
}

// One batch: gathered from a bucket opened for it, then shown on the blocking pool.
async::Task<void> notify(const std::string& bucket_path, const std::vector<server::Arrival>& batch,
                         const Deliver& deliver) {
  // The bucket lives only inside this lambda, so it is gone before delivery begins, and a failed
  // open and a failed query both come out as one error.
  auto notifications = [&]() -> Result<std::vector<Notification>> {
    auto bucket = TRY(server::Bucket::open(bucket_path, engine::kBucketKey));
    return collect(bucket, batch);
  }();
  if (!notifications) {
    log::error("notification", notifications.error().full());
    co_return;
  }
  if (notifications->empty()) co_return;
  try {
    co_await async::blocking(
        [deliver, list = std::move(*notifications)]() mutable { deliver(std::move(list)); });
  } catch (const async::Cancelled&) {
    // Cancellation is passed on so that aborting the task still ends the loop; any other standard
    // exception from the delivery is printed, and the next batch goes ahead.
    throw;
  } catch (const std::exception& error) {
    log::error("notification", error.what());
  }
}

// Lost arrivals are printed and the loop goes on; false when the broadcast has closed.
bool add_lost(const async::broadcast::RecvError& error) {
  if (std::holds_alternative<async::broadcast::Closed>(error)) return false;
  log::warn("notification",
            std::format("missed {} arrivals", std::get<async::broadcast::Lagged>(error).missed));
  return true;
}

// Adds what a receive gave to the batch; false when the broadcast has closed.
bool add(std::vector<server::Arrival>& batch,
         std::expected<server::Arrival, async::broadcast::RecvError> received) {
  if (!received) return add_lost(received.error());
  batch.push_back(std::move(*received));
  return true;
}

}  // namespace

void deliver_to_desktop(std::vector<Notification> notifications) {
  const ravu::plugins::notification::NotificationPlugin service;
  for (auto& notification : notifications) {
    if (auto sent = service.send(std::move(notification)); !sent) {
      log::error("notification", sent.error());
    }
  }
}

Result<std::vector<Notification>> collect(server::Bucket& bucket,
                                          const std::vector<server::Arrival>& batch) {
  const auto workflow = TRY(bucket.active_workflow());
  std::vector<std::string> names;
  names.reserve(workflow.views.size());
  for (const auto& view : workflow.views) names.push_back(view.name);
  const auto settings = TRY(bucket.settings());
  const auto chosen = server::chosen_views(settings.prefs, "notify_views", names);

  std::set<std::string> notified;
  std::vector<Notification> result;
  // Walking the workflow's views, not the chosen names, gives the order of the result; it also
  // decides which view shows a shared message.
  for (const auto& view : workflow.views) {
    if (!std::ranges::contains(chosen, view.name)) continue;
    const auto threads = TRY(touched_threads(bucket, batch, view.name));
    if (threads.empty()) continue;
    auto notices = TRY(bucket.notices(threads, std::span<const std::string>(&view.name, 1)));
    // `insert` gives false in `second` for an id already seen, so a message taken by an earlier
    // view goes. This runs before the counting below, and ids that end up only in the summary are
    // recorded too, so a later view does not bring them back.
    std::erase_if(notices, [&](const server::Notice& notice) {
      return !notified.insert(notice.message_id).second;
    });
    for (std::size_t i = 0; i < notices.size() && i < 3; ++i) {
      result.push_back(record(shown_or(notices[i].sender, "Unknown sender"),
                              shown_or(notices[i].subject, "(no subject)"), notices[i].message_id));
    }
    // With five notices left, three are shown and a fourth entry reads "2 more in" and the view's
    // label; it carries the id of the fourth message, the first one not shown by itself.
    if (notices.size() > 3) {
      result.push_back(record(std::format("{} more in {}", notices.size() - 3, view.label), "",
                              notices[3].message_id));
    }
  }
  return result;
}

async::Task<void> run(std::string bucket_path, async::broadcast::Receiver<server::Arrival> arrivals,
                      Deliver deliver) {
  auto& clock = async::Runtime::current()->clock();
  for (;;) {
    auto first = co_await arrivals.recv();
    if (!first) {
      if (!add_lost(first.error())) co_return;
      continue;
    }
    std::vector<server::Arrival> batch{std::move(*first)};
    // Fixed once at the first arrival, so a steady stream cannot put the batch off: if the second
    // arrival comes after 1.5 seconds, the next wait is at most 0.5.
    const auto deadline = clock.now() + batch_window;
    for (;;) {
      const auto left = deadline - clock.now();
      if (left <= async::Clock::Duration::zero()) break;
      auto next = co_await async::timeout(left, arrivals.recv());
      if (!next) break;  // the two seconds are over
      if (!add(batch, std::move(*next))) co_return;
    }
    // What had already come when the time ran out belongs to this batch too.
    while (auto queued = arrivals.try_recv()) {
      if (!add(batch, std::move(*queued))) co_return;
    }
    co_await notify(bucket_path, batch, deliver);
  }
}

void clicked(app::App& app, const json::Value& payload, const std::function<void()>& reopen) {
  const auto* object = payload.if_object();
  const auto* data = object ? object->if_contains("data") : nullptr;
  const auto* message =
      data && data->is_object() ? data->as_object().if_contains("message_id") : nullptr;
  if (!message || !message->is_string()) return;
  // The target is set before the window is reopened, so it is in place when the view is told to
  // open it. Without a main view yet, it simply stays set.
  app.notification_target.set(std::string(message->as_string()));
  reopen();
  if (auto view = app.main_view()) view->open_notification();
}

void register_listener(ravu::runtime::EventEmitter& emitter) {
  emitter.listen("notification:interaction", std::nullopt,
                 [](std::string_view, const json::Value& payload) {
                   auto app = app::App::shared();
                   if (!app) {
                     log::error("notification", app.error().full());
                     return;
                   }
                   clicked(**app, payload, taskbar::reopen);
                 });
}

}  // namespace zarno::notifications
