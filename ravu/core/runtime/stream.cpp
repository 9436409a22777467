#include "ravu/core/runtime/stream.hpp"

#include <algorithm>
#include <system_error>

#include "platform/src/log.hpp"
#include "platform/src/text.hpp"
#include "platform/src/thread_name.hpp"

namespace ravu::stream {
namespace {

constexpr std::string_view log_target = "ravu_core::stream";

bool valid_name(std::string_view name) {
  return !name.empty() && std::ranges::all_of(name, [](char c) {
    return platform::text::is_ascii_alnum(c) || c == '-' || c == '_';
  });
}

}  // namespace

std::string_view text(WriteError error) {
  switch (error) {
    case WriteError::cancelled: return "stream was cancelled by the consumer";
    case WriteError::out_of_order: return "stream write out of protocol order";
  }
  return "";
}

std::expected<void, WriteError> StreamWriter::write_header(std::uint16_t status,
                                                           std::string content_type,
                                                           std::optional<std::string> csp) {
  std::scoped_lock lock(mutex_);
  if (cancelled_) return std::unexpected(WriteError::cancelled);
  if (header_sent_ || terminal_) return std::unexpected(WriteError::out_of_order);
  queue_.emplace_back(
      Header{.status = status, .content_type = std::move(content_type), .csp = std::move(csp)});
  header_sent_ = true;
  return {};
}

void StreamWriter::fail(std::uint16_t status, std::string message) {
  std::scoped_lock lock(mutex_);
  if (terminal_ || cancelled_) return;
  queue_.emplace_back(Failed{.status = status, .message = std::move(message)});
  terminal_ = true;
  done_.notify_all();
}

void StreamWriter::finish() {
  std::scoped_lock lock(mutex_);
  if (terminal_ || cancelled_) return;
  if (!header_sent_) {
    queue_.emplace_back(Header{.status = 200, .content_type = "application/octet-stream"});
    header_sent_ = true;
  }
  queue_.emplace_back(Finish{});
  terminal_ = true;
  done_.notify_all();
}

void StreamWriter::cancel() {
  std::scoped_lock lock(mutex_);
  if (cancelled_) return;
  cancelled_ = true;
  done_.notify_all();
}

void StreamWriter::wait_until_terminal() {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return terminal_ || cancelled_; });
}

bool StreamWriter::cancelled() const {
  std::scoped_lock lock(mutex_);
  return cancelled_;
}

std::optional<std::variant<Header, Data, Finish, Failed, Cancelled>>
StreamWriter::try_consume_frame() {
  std::scoped_lock lock(mutex_);
  if (queue_.empty()) {
    if (cancelled_) return Cancelled{};
    return std::nullopt;
  }
  auto frame = std::move(queue_.front());
  queue_.pop_front();
  return std::visit(
      [](auto&& taken) -> std::variant<Header, Data, Finish, Failed, Cancelled> {
        return std::move(taken);
      },
      std::move(frame));
}

Stream::Stream(std::shared_ptr<StreamWriter> writer, std::thread thread)
    : writer_(std::move(writer)), thread_(std::move(thread)) {}

Stream::~Stream() {
  // A moved-from stream has neither.
  if (writer_) writer_->cancel();
  if (thread_.joinable()) thread_.join();
}

RegisterOutcome StreamRegistry::register_handler(std::string name, StreamHandler handler) {
  if (!valid_name(name)) return RegisterOutcome::invalid_name;
  std::scoped_lock lock(mutex_);
  auto [at, inserted] = handlers_.try_emplace(
      std::move(name), std::make_shared<const StreamHandler>(std::move(handler)));
  return inserted ? RegisterOutcome::registered : RegisterOutcome::already_registered;
}

bool StreamRegistry::contains(std::string_view name) const {
  std::scoped_lock lock(mutex_);
  return handlers_.contains(name);
}

std::optional<Stream> StreamRegistry::dispatch(std::string_view name, std::string_view path) const {
  std::shared_ptr<const StreamHandler> handler;
  {
    std::scoped_lock lock(mutex_);
    auto found = handlers_.find(name);
    if (found == handlers_.end()) return std::nullopt;
    handler = found->second;
  }
  auto writer = std::make_shared<StreamWriter>();
  StreamRequest request{.name = std::string(name), .path = std::string(path)};
  try {
    std::thread thread([handler, request = std::move(request), writer] {
      run_handler(*handler, request, writer);
    });
    platform::name_thread(thread, std::string("ravu-stream-") + std::string(name));
    return Stream(std::move(writer), std::move(thread));
  } catch (const std::system_error& failure) {
    platform::log::error(log_target, "stream handler thread could not be spawned",
                         {{"error", failure.what()}, {"stream", name}});
    return std::nullopt;
  }
}

void run_handler(const StreamHandler& handler, const StreamRequest& request,
                 const std::shared_ptr<StreamWriter>& writer) {
  try {
    auto outcome = handler(request, writer);
    if (!outcome) {
      platform::log::warn(log_target, "stream handler failed",
                          {{"stream", request.name}, {"message", outcome.error()}});
      writer->fail(500, outcome.error());
    }
  } catch (...) {
    // The stream still ends; what the handler threw is not the page's business.
  }
  writer->finish();
}

}  // namespace ravu::stream
