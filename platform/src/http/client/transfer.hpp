#pragma once

// Internal to the client: one exchange on the wire, shared by the driver thread that runs it and
// the task that reads it. Included only by the client's .cpp files.

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/src/async/task.hpp"
#include "platform/src/async/waiter.hpp"
#include "platform/src/error.hpp"
#include "platform/src/http/headers.hpp"

namespace platform::http::client::detail {

class Driver;

using Clock = std::chrono::steady_clock;

// Everything the driver needs to run one exchange, worked out by the client beforehand.
struct TransferPlan {
  std::string method;
  std::string url;     // the URL without its fragment
  std::string origin;  // named in error texts, which never carry a path or query
  Headers headers;
  std::string body;
  std::chrono::milliseconds connect_timeout;
  std::optional<Clock::time_point> deadline;
  std::optional<std::chrono::milliseconds> total_timeout;  // named when the deadline strikes
  std::optional<std::chrono::milliseconds> idle_timeout;
  std::optional<std::string> proxy;
  // "host:port:address:port", for a transfer whose connection goes to a pinned address.
  std::optional<std::string> connect_to;
  bool accept_gzip = true;
};

// The head of an answer: what comes before the body.
struct Head {
  std::uint16_t status = 0;
  Headers headers;
};

// One exchange. The reading task waits for the head and then for each piece of the body; the
// driver thread fills them in through the transfer's callbacks. Every member of the reading side
// may be called from any thread, one caller at a time; the driver side is the driver's alone.
class Transfer : public std::enable_shared_from_this<Transfer> {
 public:
  // Hands the plan to the driver, which starts it at once.
  static std::shared_ptr<Transfer> start(std::shared_ptr<Driver> driver, TransferPlan plan);

  explicit Transfer(std::shared_ptr<Driver> driver, TransferPlan plan);
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer();

  // The head, once it has come, or the failure that came first.
  async::Task<Result<Head>> head();
  // The next piece of the body, none at its end, or the failure that ended it.
  async::Task<Result<std::optional<std::string>>> next_chunk();
  // Ends the exchange if it is still running; its connection is closed. Idempotent.
  void abandon();

  // The driver's side.
  const TransferPlan& plan() const { return plan_; }
  void* easy() const { return easy_; }
  // Makes the easy handle; false, with the transfer failed, when curl refuses an option.
  bool prepare();
  // Lets go of the easy handle and the lists it was given.
  void release_handle();
  // The earliest moment at which a time-out of this transfer strikes.
  std::optional<Clock::time_point> next_deadline() const;
  // Fails the transfer when one of its time-outs has struck; true when it did.
  bool check_deadlines(Clock::time_point now);
  // The transfer ended in curl with this CURLcode.
  void complete(int code);
  // The transfer was cut short, with this error.
  void finish(Error error);
  // Continues a transfer that was paused because the reader had fallen behind.
  void resume_if_drained();

 private:
  static std::size_t on_header(char* data, std::size_t size, std::size_t count,
                               void* self) noexcept;
  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self) noexcept;
  static int on_connected(void* self, char*, char*, int, int) noexcept;
  static int on_progress(void* self, std::int64_t, std::int64_t, std::int64_t,
                         std::int64_t uploaded) noexcept;

  void header_line(std::string_view line);
  std::size_t body_piece(std::string_view piece);
  bool paused() const;
  void publish_head(std::unique_lock<std::mutex>& lock);
  void settle(std::unique_lock<std::mutex>& lock, Result<void> outcome);
  Error error_for(int code) const;

  std::shared_ptr<Driver> driver_;
  TransferPlan plan_;

  // The driver's alone.
  void* easy_ = nullptr;
  void* headers_list_ = nullptr;
  void* connect_to_list_ = nullptr;
  std::string error_buffer_;
  std::vector<Headers::Field> pending_fields_;  // of the head being read
  bool in_head_ = false;
  bool connected_ = false;
  std::int64_t uploaded_ = 0;
  Clock::time_point last_activity_;

  // Shared, guarded by waits_'s mutex.
  mutable async::detail::WaitList waits_;
  std::optional<Head> head_;
  std::deque<std::string> chunks_;
  std::size_t buffered_ = 0;
  bool paused_ = false;
  bool resume_asked_ = false;
  std::optional<Result<void>> outcome_;
  bool abandoned_ = false;
};

}  // namespace platform::http::client::detail
