#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

// Binary streams: one-way flows from native code to a page, a header, an optional body and one end
// mark. A named handler, registered once, produces each stream on a thread of its own by writing
// into a `StreamWriter`; the stream transport takes the writer's frames and sends them to the
// page. Nothing here knows sockets or channels.
namespace ravu::stream {

// A stream's header: its status, media type and optional content security policy.
struct Header {
  std::uint16_t status = 200;
  std::string content_type;
  std::optional<std::string> csp;

  bool operator==(const Header&) const = default;
};
// One chunk of the body.
struct Data {
  std::string bytes;
  bool operator==(const Data&) const = default;
};
// The stream ended well.
struct Finish {
  bool operator==(const Finish&) const = default;
};
// The stream ended with a failure.
struct Failed {
  std::uint16_t status = 500;
  std::string message;
  bool operator==(const Failed&) const = default;
};
// Never queued: what `try_consume_frame` reports once the queue is empty and the consumer went.
struct Cancelled {
  bool operator==(const Cancelled&) const = default;
};

using Frame = std::variant<Header, Data, Finish, Failed>;

// Why a write was refused. `text` gives "stream was cancelled by the consumer" and "stream write
// out of protocol order".
enum class WriteError { cancelled, out_of_order };
std::string_view text(WriteError error);

// The queue of one stream's frames and its state: open, header written, terminal (finished or
// failed), cancelled. Shared by the handler's thread, the transport's session thread and channel
// code; every member may be called from any thread and none blocks but `wait_until_terminal`.
class StreamWriter {
 public:
  // Queues the header. Refused once cancelled, then when a header was written or the stream ended.
  std::expected<void, WriteError> write_header(std::uint16_t status, std::string content_type,
                                               std::optional<std::string> csp = std::nullopt);
  // Queues a Failed frame (no header first) and ends the stream; nothing once ended or cancelled.
  void fail(std::uint16_t status, std::string message);
  // Queues the default header (200, "application/octet-stream") when none was written, then a
  // Finish frame, and ends the stream; nothing once ended or cancelled.
  void finish();
  // Marks the consumer gone and wakes every waiter. Later calls do nothing.
  void cancel();
  // Blocks until the stream has ended or was cancelled.
  void wait_until_terminal();
  bool cancelled() const;

  // For the transport: the oldest frame, else Cancelled once cancelled, else nothing. Frames
  // queued before the cancel are still handed out first. Never blocks.
  std::optional<std::variant<Header, Data, Finish, Failed, Cancelled>> try_consume_frame();

 private:
  mutable std::mutex mutex_;
  std::condition_variable done_;
  std::deque<Frame> queue_;
  bool header_sent_ = false;
  bool terminal_ = false;
  bool cancelled_ = false;
};

// What the handler is asked for: the stream's name and the path given with the lease.
struct StreamRequest {
  std::string name;
  std::string path;
  std::string_view method = "GET";
};

// A producer of streams. It runs on the stream's own thread and may block as long as the stream
// lasts, but must return soon after its writer is cancelled. An error text fails the stream with
// status 500.
using StreamHandler = std::function<std::expected<void, std::string>(
    const StreamRequest& request, const std::shared_ptr<StreamWriter>& writer)>;

// One running stream, held by the transport. Dropping it cancels the writer and waits for the
// handler's thread to end.
class Stream {
 public:
  Stream(std::shared_ptr<StreamWriter> writer, std::thread thread);
  Stream(Stream&&) noexcept = default;
  Stream& operator=(Stream&&) = delete;
  ~Stream();

  StreamWriter& writer() const { return *writer_; }

 private:
  std::shared_ptr<StreamWriter> writer_;
  std::thread thread_;
};

// Why a handler was not registered.
enum class RegisterOutcome { registered, invalid_name, already_registered };

// The stream handlers by name, one per process, shared by the channel table and the transport.
// Any thread may call it; the lock is held only for lookups and inserts.
class StreamRegistry {
 public:
  // Names are one or more ASCII letters, digits, "-" or "_". The first handler of a name stays.
  RegisterOutcome register_handler(std::string name, StreamHandler handler);
  bool contains(std::string_view name) const;
  // Starts the named stream on a thread "ravu-stream-<name>"; nothing when no handler has that
  // name or the thread cannot be started.
  std::optional<Stream> dispatch(std::string_view name, std::string_view path) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<const StreamHandler>, std::less<>> handlers_;
};

// The body of a stream's thread: the handler, a Failed frame for its error, then `finish`, which
// does nothing after a failure. An exception from the handler ends the stream the same way.
void run_handler(const StreamHandler& handler, const StreamRequest& request,
                 const std::shared_ptr<StreamWriter>& writer);

}  // namespace ravu::stream
