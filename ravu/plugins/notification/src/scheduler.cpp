/*
 * Keeps a list of future notifications and gives each one a thread that sleeps until its delay
 * ends or its signal is raised. Scheduling turns the request into a delay, stores the entry under
 * the scheduler's mutex and then starts the thread, which looks its entry up again by id, sends,
 * and marks it delivered. Ended threads are joined later, when the next schedule or listing reaps
 * them. Cancelling takes the entry out of the list first and raises and joins with the mutex
 * released, because a worker that is past its wait needs that mutex to finish.
 */
#include "ravu/plugins/notification/src/scheduler.hpp"

#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "ravu/plugins/notification/src/notification_plugin.hpp"

namespace ravu::plugins::notification {
namespace {

using runtime::refuse;

constexpr std::string_view bad_time =
    "Invalid ISO timestamp for 'at'; use RFC3339 like 2025-01-02T03:04:05Z";

// Raised once to stop a worker; the worker waits on it for its delay.
struct CancelSignal {
  std::mutex mutex;
  std::condition_variable wake;
  bool cancelled = false;

  void raise() {
    {
      // The flag changes under the mutex, or the worker could test it, miss the notification and
      // then sleep its whole delay. One waiter per signal makes notify_one enough.
      std::lock_guard hold(mutex);
      cancelled = true;
    }
    wake.notify_one();
  }
};

// A joinable std::thread ends the process when it is destroyed or assigned over, so an entry may
// leave the list only after its worker has been moved out, or while it has none.
struct Scheduled {
  std::int32_t id;
  std::string title;
  std::string body;
  json::Value data;
  // For the listing only. The worker waits for the delay itself, so setting the system clock later
  // does not move the delivery.
  std::int64_t fire_at_ms;
  // Shared with the worker, which may still be waiting on it after the entry has left the list.
  std::shared_ptr<CancelSignal> signal;
  std::thread worker;
  // Set once the sending has been tried, whether or not it succeeded.
  bool delivered = false;
};

// Uses the system clock because the result is compared with Unix times; a clock set before 1970
// reads as 0.
std::int64_t now_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : ms;
}

// An overflow gives the maximum, which suits addends that are not negative, such as the current
// time and a positive delay.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<std::int64_t>::max() : sum;
}

// An integral JSON number within the signed 64-bit range.
std::optional<std::int64_t> integer(const json::Value& value) {
  if (value.is_int64()) return value.as_int64();
  if (value.is_uint64() && value.as_uint64() <= std::numeric_limits<std::int64_t>::max()) {
    return static_cast<std::int64_t>(value.as_uint64());
  }
  // Numbers with a fraction part, such as 1.5 or 3.0, end here, as do strings and null.
  return std::nullopt;
}

void join(std::thread& worker) {
  if (worker.joinable()) worker.join();
}

}  // namespace

class Scheduler {
 public:
  std::mutex mutex;
  std::vector<Scheduled> entries;
  // 0 until the first scheduling, which then takes id 1.
  std::int32_t next_id = 0;
};

namespace {

void scheduled_worker(std::weak_ptr<Scheduler> weak, std::int32_t id,
                      std::shared_ptr<CancelSignal> signal, std::int64_t delay_ms) {
  {
    // The predicate is tested before sleeping, so a signal raised before this thread got here is
    // still seen.
    std::unique_lock hold(signal->mutex);
    if (signal->wake.wait_for(hold, std::chrono::milliseconds(delay_ms),
                              [&] { return signal->cancelled; })) {
      return;
    }
  }
  // The weak pointer keeps a sleeping worker from holding the scheduler alive; if it is gone by
  // now there is nothing to send.
  auto scheduler = weak.lock();
  if (!scheduler) return;
  std::optional<NotificationOptions> options;
  {
    std::lock_guard hold(scheduler->mutex);
    for (const auto& entry : scheduler->entries) {
      if (entry.id == id && !entry.delivered) {
        // Title and body are copied so that the sending below needs neither the lock nor the
        // entry.
        options.emplace();
        options->title = entry.title;
        options->body = entry.body;
        break;
      }
    }
  }
  // Sent without the lock, so that a slow host does not hold up other commands. The result is
  // dropped: a failed sending is not tried again.
  if (options) (void)platform_send(*options);
  std::lock_guard hold(scheduler->mutex);
  for (auto& entry : scheduler->entries) {
    if (entry.id == id) {
      entry.delivered = true;
      break;
    }
  }
}

void reap(Scheduler& scheduler) {
  std::vector<std::thread> finished;
  {
    std::lock_guard hold(scheduler.mutex);
    // The thread is moved out before its entry is erased, and joined after the lock is released.
    std::erase_if(scheduler.entries, [&](Scheduled& entry) {
      if (!entry.delivered) return false;
      finished.push_back(std::move(entry.worker));
      return true;
    });
  }
  for (auto& worker : finished) join(worker);
}

std::expected<std::int64_t, std::string> delay_of(const json::Object& arguments) {
  // A delay_ms that is not null wins and "at" is then not even read, so
  // {"delay_ms":60000,"at":"x"} is accepted.
  if (const auto* delay = arguments.if_contains("delay_ms"); delay && !delay->is_null()) {
    const auto value = integer(*delay);
    if (!value) return refuse("Invalid arguments");
    if (*value <= 0) return refuse("delay_ms must be positive");
    return *value;
  }
  const auto* at = arguments.if_contains("at");
  if (!at || at->is_null()) return refuse("Either delay_ms or at must be provided");
  if (!at->is_string()) return refuse("Invalid arguments");
  const auto when = parse_rfc3339(at->as_string());
  if (!when) return refuse(bad_time);
  const auto delay = *when - now_ms();
  // A well-formed time that is not in the future gets the same error as a malformed one.
  if (delay <= 0) return refuse(bad_time);
  return delay;
}

}  // namespace

std::shared_ptr<Scheduler> make_scheduler() { return std::make_shared<Scheduler>(); }

runtime::CommandResult schedule(const std::shared_ptr<Scheduler>& scheduler,
                                const json::Value& arguments) {
  if (!arguments.is_object()) return refuse("Invalid arguments");
  const auto& object = arguments.as_object();
  const auto* title = object.if_contains("title");
  if (!title || !title->is_string()) return refuse("Invalid arguments");
  std::string body;
  if (const auto* given = object.if_contains("body"); given && !given->is_null()) {
    if (!given->is_string()) return refuse("Invalid arguments");
    body = given->as_string();
  }
  // Worked out before any state changes, so a refused request uses up no id.
  const auto delay = delay_of(object);
  if (!delay) return std::unexpected(delay.error());
  const auto* data = object.if_contains("data");
  // Clears delivered entries and their ended threads, which would otherwise pile up until a
  // listing or a cancel-all.
  reap(*scheduler);
  auto signal = std::make_shared<CancelSignal>();
  std::int32_t id = 0;
  {
    std::lock_guard hold(scheduler->mutex);
    id = scheduler->next_id == 0 ? 1 : scheduler->next_id;
    // The largest id is never handed out, since the increment below would overflow.
    if (id == std::numeric_limits<std::int32_t>::max()) {
      return refuse("Failed to schedule notification");
    }
    scheduler->next_id = id + 1;
    // The entry has to be in the list before its thread starts: with a short delay the worker
    // could otherwise look for it too early and send nothing.
    scheduler->entries.push_back(Scheduled{
        .id = id,
        .title = std::string(title->as_string()),
        .body = std::move(body),
        .data = data ? *data : json::Value(nullptr),
        .fire_at_ms = saturating_add(now_ms(), *delay),
        .signal = signal,
        .worker = {},
    });
  }
  std::thread worker;
  try {
    worker = std::thread(scheduled_worker, std::weak_ptr(scheduler), id, signal, *delay);
  } catch (const std::system_error&) {
    // No thread could be started, so the entry is taken back; its id stays used.
    std::lock_guard hold(scheduler->mutex);
    std::erase_if(scheduler->entries, [&](const Scheduled& entry) { return entry.id == id; });
    return refuse("Failed to schedule notification");
  }
  {
    std::lock_guard hold(scheduler->mutex);
    for (auto& entry : scheduler->entries) {
      if (entry.id == id) {
        entry.worker = std::move(worker);
        return json::Value(id);
      }
    }
  }
  // Reached when the entry left the list before its thread could be stored, for example through a
  // cancel on another thread. That caller found no thread to join, so it is joined here.
  join(worker);
  return refuse("Failed to schedule notification");
}

runtime::CommandResult cancel(Scheduler& scheduler, const json::Value& arguments) {
  const auto* given = arguments.is_object() ? arguments.as_object().if_contains("id") : nullptr;
  const auto id = given ? integer(*given) : std::nullopt;
  if (!id) return refuse("Invalid arguments");
  // An integer outside 32 bits, such as 2147483648, gets its own error and must not reach the
  // narrowing cast below.
  if (*id < std::numeric_limits<std::int32_t>::min() ||
      *id > std::numeric_limits<std::int32_t>::max()) {
    return refuse("Invalid notification ID");
  }
  std::optional<Scheduled> taken;
  {
    std::lock_guard hold(scheduler.mutex);
    auto found =
        std::ranges::find(scheduler.entries, static_cast<std::int32_t>(*id), &Scheduled::id);
    if (found == scheduler.entries.end()) return json::Value(false);
    taken = std::move(*found);
    scheduler.entries.erase(found);
  }
  // If the worker is already sending, the signal comes too late to stop it and the join waits for
  // the sending to end.
  taken->signal->raise();
  join(taken->worker);
  return json::Value(true);
}

runtime::CommandResult list_pending(Scheduler& scheduler) {
  reap(scheduler);
  json::Array rows;
  std::lock_guard hold(scheduler.mutex);
  for (const auto& entry : scheduler.entries) {
    // A worker may have delivered between the reaping and this lock.
    if (entry.delivered) continue;
    json::Object row;
    row["id"] = entry.id;
    row["title"] = entry.title;
    row["body"] = entry.body;
    row["fire_at_ms"] = entry.fire_at_ms;
    row["data"] = entry.data;
    rows.push_back(std::move(row));
  }
  return rows;
}

void cancel_everything(Scheduler& scheduler) {
  std::vector<Scheduled> taken;
  {
    std::lock_guard hold(scheduler.mutex);
    // Numbering restarts under the same lock that empties the list, so a new id cannot match one
    // still listed.
    scheduler.next_id = 1;
    taken = std::exchange(scheduler.entries, {});
  }
  for (auto& entry : taken) {
    entry.signal->raise();
    join(entry.worker);
  }
}

std::optional<std::int64_t> parse_rfc3339(std::string_view text) {
  auto digits = [&](std::size_t at, std::size_t count) -> std::optional<int> {
    if (at + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  // Twenty characters are the shortest valid text, 19 for date and time plus "Z". This test comes
  // first because the fixed positions, including text[19] below, rely on it.
  if (text.size() < 20 || text[4] != '-' || text[7] != '-' ||
      (text[10] != 'T' && text[10] != 't') || text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  const auto year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
  const auto hour = digits(11, 2), minute = digits(14, 2), second = digits(17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  auto leap = [](int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
  auto month_days = [&](int y, int m) {
    constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : days[m - 1];
  };
  // The month is checked before month_days uses it as an index. A leap second, written as 60, is
  // refused.
  if (*year < 1970 || *month < 1 || *month > 12 || *day < 1 || *day > month_days(*year, *month) ||
      *hour > 23 || *minute > 59 || *second > 59) {
    return std::nullopt;
  }
  std::size_t at = 19;
  std::int64_t fraction_ms = 0;
  if (text[at] == '.') {
    std::size_t count = 0;
    while (at + 1 + count < text.size() && text[at + 1 + count] >= '0' &&
           text[at + 1 + count] <= '9') {
      ++count;
    }
    if (count == 0 || count > 3) return std::nullopt;
    // Scales by the number of digits: ".5" is 500 ms, ".05" is 50 ms and ".005" is 5 ms.
    fraction_ms = *digits(at + 1, count) * (count == 1 ? 100 : count == 2 ? 10 : 1);
    at += 1 + count;
  }
  std::int64_t correction_minutes = 0;
  const auto zone = text.substr(at);
  if (zone == "Z" || zone == "z") {
  } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
    const auto hours = digits(at + 1, 2), minutes = digits(at + 4, 2);
    if (!hours || !minutes || *hours > 23 || *minutes > 59) return std::nullopt;
    const auto offset = *hours * 60 + *minutes;
    // A zone ahead of UTC is subtracted: 05:04 at +02:00 has a correction of -120 minutes and
    // becomes 03:04 UTC.
    correction_minutes = zone[0] == '+' ? -offset : offset;
  } else {
    return std::nullopt;
  }
  // Whole days since 1970-01-01. For 2025-01-02 the 55 years give 55 * 365 + 14 leap days = 20089,
  // and one day of January makes 20090.
  std::int64_t days = 0;
  for (int y = 1970; y < *year; ++y) days += leap(y) ? 366 : 365;
  for (int m = 1; m < *month; ++m) days += month_days(*year, m);
  days += *day - 1;
  return (days * 86400 + *hour * 3600 + (*minute + correction_minutes) * 60 + *second) * 1000 +
         fraction_ms;
}

}  // namespace ravu::plugins::notification
