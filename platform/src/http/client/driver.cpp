/*
 * Runs a client's transfers on one thread around a curl multi handle. Callers post add, remove and
 * resume commands to a queue under the mutex and wake the thread; each turn of its loop applies
 * the queued commands, lets curl work, collects finished exchanges, fails overdue ones and sleeps
 * until something is due. The map of running transfers needs no lock, since only that thread
 * touches it, and it keeps each transfer alive while curl holds a raw pointer to it.
 */
#include "platform/src/http/client/driver.hpp"

#include <algorithm>
#include <limits>

#include <curl/curl.h>

#include "platform/src/http/client/client.hpp"
#include "platform/src/http/client/transfer.hpp"
#include "platform/src/thread_name.hpp"

namespace platform::http::client::detail {
namespace {

// curl's process-wide set-up, done once before the first handle is made.
void initialise_curl() {
  static const bool done = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)done;
}

// The longest sleep of the driver when nothing is due, so that a missed wake costs little.
constexpr int kLongestWaitMs = 1000;

Error closed_error(const Transfer& transfer) {
  return Error(ClientError::cancelled, "the client is closed")
      .context(std::format("the request to {} was cancelled", transfer.plan().origin));
}

}  // namespace

Driver::Driver() {
  initialise_curl();
  multi_ = curl_multi_init();
  // The thread starts after the multi handle is made, since run() uses that handle at once.
  thread_ = std::thread([this] { run(); });
  name_thread(thread_, "http-client");
}

Driver::~Driver() {
  // The thread must be joined before the clean-up, because close_all() still takes transfers off
  // the multi handle.
  stop();
  curl_multi_cleanup(multi_);
}

void Driver::add(std::shared_ptr<Transfer> transfer) { post({Action::add, std::move(transfer)}); }

void Driver::remove(std::shared_ptr<Transfer> transfer) {
  post({Action::remove, std::move(transfer)});
}

void Driver::resume(std::shared_ptr<Transfer> transfer) {
  post({Action::resume, std::move(transfer)});
}

void Driver::post(Command command) {
  {
    std::lock_guard lock(mutex_);
    if (!stopping_) {
      commands_.push_back(std::move(command));
      // Waking under the lock keeps the multi handle alive for the call: stop() needs the same
      // lock before the destructor can go on to clean it up.
      curl_multi_wakeup(multi_);
      return;
    }
  }
  // No thread is left to run an added transfer, so it fails here and its waiters wake; a late
  // remove or resume has nothing left to act on.
  if (command.action == Action::add) command.transfer->finish(closed_error(*command.transfer));
}

void Driver::stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
    curl_multi_wakeup(multi_);
  }
  thread_.join();
}

void Driver::run() {
  for (;;) {
    std::vector<Command> commands;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) break;
      commands.swap(commands_);
    }
    for (auto& command : commands) apply(command);

    int running = 0;
    curl_multi_perform(multi_, &running);
    collect_finished();
    const auto now = Clock::now();
    // Overdue transfers are gathered first, because take_out() erases from the map that the loop
    // is walking.
    std::vector<Transfer*> struck;
    for (auto& [key, transfer] : running_) {
      if (transfer->check_deadlines(now)) struck.push_back(key);
    }
    for (Transfer* transfer : struck) take_out(*transfer);
    curl_multi_poll(multi_, nullptr, 0, wait_milliseconds(), nullptr);
  }
  close_all();
}

// Fails every transfer still open or still waiting to start.
void Driver::close_all() {
  std::vector<std::shared_ptr<Transfer>> open;
  open.reserve(running_.size());
  for (auto& [key, transfer] : running_) open.push_back(transfer);
  {
    std::lock_guard lock(mutex_);
    for (auto& command : commands_) {
      if (command.action == Action::add) open.push_back(std::move(command.transfer));
    }
    commands_.clear();
  }
  for (auto& transfer : open) {
    transfer->finish(closed_error(*transfer));
    take_out(*transfer);
  }
}

void Driver::apply(Command& command) {
  Transfer& transfer = *command.transfer;
  switch (command.action) {
    case Action::add:
      if (!transfer.prepare()) return;
      if (curl_multi_add_handle(multi_, transfer.easy()) != CURLM_OK) {
        transfer.finish(
            Error(ClientError::transfer, "curl refused the transfer")
                .context(std::format("the request to {} failed", transfer.plan().origin)));
        transfer.release_handle();
        return;
      }
      running_.emplace(&transfer, std::move(command.transfer));
      return;
    case Action::remove: take_out(transfer); return;
    case Action::resume:
      if (running_.contains(&transfer)) transfer.resume_if_drained();
      return;
  }
}

// Takes a transfer off the multi handle and lets go of its easy handle; an unfinished exchange
// loses its connection.
void Driver::take_out(Transfer& transfer) {
  const auto found = running_.find(&transfer);
  if (found == running_.end()) return;
  // This may be the last reference, so it is held until curl has let go of the handle.
  const auto keep = std::move(found->second);
  running_.erase(found);
  curl_multi_remove_handle(multi_, transfer.easy());
  transfer.release_handle();
}

void Driver::collect_finished() {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    Transfer* transfer = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
    // The message does not outlive the handle's removal from the multi handle, so the result is
    // copied before take_out().
    const CURLcode code = message->data.result;
    transfer->complete(code);
    take_out(*transfer);
  }
}

// The least of curl's own timer, the cap and the nearest deadline wins: with 400 ms from curl and
// a deadline 250.3 ms away, the wait is 251 ms. Rounding up keeps the loop from waking just short
// of a deadline, and an overdue one gives 0.
int Driver::wait_milliseconds() {
  long curl_ms = -1;
  curl_multi_timeout(multi_, &curl_ms);
  long wait = curl_ms < 0 ? kLongestWaitMs : std::min<long>(curl_ms, kLongestWaitMs);
  const auto now = Clock::now();
  for (const auto& [key, transfer] : running_) {
    if (const auto deadline = transfer->next_deadline()) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now).count();
      wait = std::min<long>(wait, std::max<long>(left, 0));
    }
  }
  return static_cast<int>(wait);
}

}  // namespace platform::http::client::detail
