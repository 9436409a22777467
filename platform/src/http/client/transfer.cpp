/*
 * Carries one HTTP exchange between the task that reads it and the driver's thread, where curl
 * calls back. start() queues the transfer with the driver, prepare() sets up the easy handle
 * there, and the callbacks gather the head and the body pieces that head() and next_chunk() wait
 * for. The head, the queued pieces, the outcome and the pause flags are shared under the mutex of
 * waits_, while the curl handle and the activity clock are used on the driver's thread. The first
 * outcome to be set stands, whether it comes from curl, a time-out or the closing of the client.
 */
#include "platform/src/http/client/transfer.hpp"

#include <algorithm>
#include <array>
#include <format>

#include <curl/curl.h>

#include "platform/src/http/client/client.hpp"
#include "platform/src/http/client/driver.hpp"
#include "platform/src/text.hpp"

namespace platform::http::client::detail {
namespace {

// A reader that falls this far behind pauses the transfer, which goes on once the reader has
// taken back half of it: the server is then held up by TCP, not by our memory.
constexpr std::size_t kMostBuffered = 1 << 20;
// This is 524288 bytes. The gap between the two marks keeps a slow reader from pausing and
// resuming the transfer at every piece.
constexpr std::size_t kResumeBelow = kMostBuffered / 2;

struct CodeKind {
  CURLcode code;
  ClientError kind;
};

// A code that is not listed here counts as `transfer`, the fallback of kind_of().
constexpr std::array kCodeKinds{
    CodeKind{CURLE_COULDNT_RESOLVE_HOST, ClientError::resolve},
    CodeKind{CURLE_COULDNT_RESOLVE_PROXY, ClientError::resolve},
    CodeKind{CURLE_COULDNT_CONNECT, ClientError::connect},
    CodeKind{CURLE_OPERATION_TIMEDOUT, ClientError::timed_out},
    CodeKind{CURLE_SSL_CONNECT_ERROR, ClientError::tls},
    CodeKind{CURLE_PEER_FAILED_VERIFICATION, ClientError::tls},
    CodeKind{CURLE_SSL_CERTPROBLEM, ClientError::tls},
    CodeKind{CURLE_SSL_CIPHER, ClientError::tls},
    CodeKind{CURLE_SSL_CACERT_BADFILE, ClientError::tls},
    CodeKind{CURLE_SSL_CRL_BADFILE, ClientError::tls},
    CodeKind{CURLE_SSL_ISSUER_ERROR, ClientError::tls},
    CodeKind{CURLE_SSL_PINNEDPUBKEYNOTMATCH, ClientError::tls},
    CodeKind{CURLE_SSL_INVALIDCERTSTATUS, ClientError::tls},
    CodeKind{CURLE_SSL_SHUTDOWN_FAILED, ClientError::tls},
    CodeKind{CURLE_SSL_ENGINE_NOTFOUND, ClientError::tls},
    CodeKind{CURLE_SSL_ENGINE_SETFAILED, ClientError::tls},
    CodeKind{CURLE_SSL_ENGINE_INITFAILED, ClientError::tls},
    CodeKind{CURLE_SSL_CLIENTCERT, ClientError::tls},
    CodeKind{CURLE_USE_SSL_FAILED, ClientError::tls},
    CodeKind{CURLE_URL_MALFORMAT, ClientError::invalid_request},
    CodeKind{CURLE_UNSUPPORTED_PROTOCOL, ClientError::invalid_request},
    CodeKind{CURLE_BAD_FUNCTION_ARGUMENT, ClientError::invalid_request},
};

ClientError kind_of(CURLcode code) {
  for (const auto& [known, kind] : kCodeKinds) {
    if (known == code) return kind;
  }
  return ClientError::transfer;
}

// The blanks around a header's name and value.
constexpr std::string_view kBlanks = " \t";

std::string_view trim(std::string_view text) { return text::trim_bytes(text, kBlanks); }

// POST, PUT and PATCH count even with an empty body, so that they go out with a length of 0. Any
// other method counts once it has a body.
bool sends_body(const TransferPlan& plan) {
  return !plan.body.empty() || plan.method == "POST" || plan.method == "PUT" ||
         plan.method == "PATCH";
}

// Takes over the list: on failure the old one is freed here, since curl_slist_append leaves it
// alone, and a null result means that the caller has nothing left to free.
curl_slist* append(curl_slist* list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list, line.c_str());
  if (grown == nullptr) curl_slist_free_all(list);
  return grown;
}

// The header lines as curl takes them. curl's own Accept, Expect and (for a body) Content-Type
// are taken away unless the caller sets them, so that what goes out is what was asked for.
curl_slist* header_list(const TransferPlan& plan) {
  curl_slist* list = nullptr;
  for (const auto& [name, value] : plan.headers) {
    // curl sends "Name;" as a field with an empty value; "Name:" would remove the field.
    list =
        append(list, value.empty() ? std::format("{};", name) : std::format("{}: {}", name, value));
    if (list == nullptr) return nullptr;
  }
  std::vector<std::string> removed{"Accept", "Expect"};
  if (sends_body(plan)) removed.emplace_back("Content-Type");
  for (const auto& name : removed) {
    if (plan.headers.contains(name)) continue;
    list = append(list, name + ":");
    if (list == nullptr) return nullptr;
  }
  return list;
}

}  // namespace

std::shared_ptr<Transfer> Transfer::start(std::shared_ptr<Driver> driver, TransferPlan plan) {
  auto transfer = std::make_shared<Transfer>(driver, std::move(plan));
  // From here the driver's thread works on the transfer, so a refused option or a closed client
  // shows up as the outcome that head() reports, not as a failure of this call.
  driver->add(transfer);
  return transfer;
}

Transfer::Transfer(std::shared_ptr<Driver> driver, TransferPlan plan)
    : driver_(std::move(driver)), plan_(std::move(plan)) {}

Transfer::~Transfer() { release_handle(); }

async::Task<Result<Head>> Transfer::head() {
  co_await async::detail::until(waits_, [&] { return head_ || outcome_; });
  std::lock_guard lock(waits_.mutex());
  // The head is looked at before the outcome, so an exchange that broke after its head still gives
  // the head; next_chunk() then reports the failure.
  if (head_) co_return *head_;
  if (!*outcome_) co_return fail(outcome_->error());
  co_return fail(ClientError::transfer,
                 std::format("the exchange with {} ended without an answer", plan_.origin));
}

async::Task<Result<std::optional<std::string>>> Transfer::next_chunk() {
  co_await async::detail::until(waits_, [&] { return !chunks_.empty() || outcome_; });
  std::unique_lock lock(waits_.mutex());
  // Pieces that came before a failure are handed out first. The outcome stays set, which is why
  // later calls give the same end or error again.
  if (chunks_.empty()) {
    if (!*outcome_) co_return fail(outcome_->error());
    co_return std::nullopt;
  }
  std::string piece = std::move(chunks_.front());
  chunks_.pop_front();
  buffered_ -= piece.size();
  // Only the first read that brings the buffer under the lower mark sends a resume command; the
  // flag holds back further ones until the driver has dealt with it.
  const bool ask = paused_ && !resume_asked_ && buffered_ < kResumeBelow;
  if (ask) resume_asked_ = true;
  // Unlocked before the call, so that this mutex is not held while the driver takes its own.
  lock.unlock();
  if (ask) driver_->resume(shared_from_this());
  co_return std::optional(std::move(piece));
}

// Asks the driver to drop the transfer. It sets no outcome and wakes no waiter, so it suits a
// caller that reads no further. A settled exchange needs no command, because the driver lets go of
// it by itself.
void Transfer::abandon() {
  {
    std::lock_guard lock(waits_.mutex());
    if (abandoned_) return;
    abandoned_ = true;
    if (outcome_) return;
  }
  driver_->remove(shared_from_this());
}

// Runs on the driver's thread. A failed allocation or a refused option clears `ok`, after which
// `set` skips the remaining options; the check at the end then settles the transfer as
// invalid_request and frees what was made. The handle may join the multi handle only when this
// returns true.
bool Transfer::prepare() {
  easy_ = curl_easy_init();
  // curl keeps pointers to the two lists, the error buffer and the body rather than copies, so
  // these are members that must stay unchanged in place until release_handle().
  headers_list_ = header_list(plan_);
  if (plan_.connect_to) connect_to_list_ = append(nullptr, *plan_.connect_to);
  error_buffer_.assign(CURL_ERROR_SIZE, '\0');
  last_activity_ = Clock::now();

  CURL* easy = easy_;
  bool ok = easy != nullptr && headers_list_ != nullptr &&
            (!plan_.connect_to || connect_to_list_ != nullptr);
  // curl_easy_setopt takes variable arguments and converts nothing, so each value must already
  // have the type curl expects: hence 1L and the cast to curl_off_t.
  const auto set = [&](CURLoption option, auto value) {
    ok = ok && curl_easy_setopt(easy, option, value) == CURLE_OK;
  };
  set(CURLOPT_PRIVATE, this);
  set(CURLOPT_ERRORBUFFER, error_buffer_.data());
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_URL, plan_.url.c_str());
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  // The path goes out as written: "." and ".." segments are the server's to interpret.
  set(CURLOPT_PATH_AS_IS, 1L);
  set(CURLOPT_HTTPHEADER, static_cast<curl_slist*>(headers_list_));
  // HEAD needs its own option: sent as a mere custom method, it would leave curl waiting for a
  // body that never comes. For the others the explicit size lets the body hold zero bytes.
  if (plan_.method == "HEAD") {
    set(CURLOPT_NOBODY, 1L);
  } else if (sends_body(plan_)) {
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(plan_.body.size()));
    set(CURLOPT_POSTFIELDS, plan_.body.data());
    // POSTFIELDS makes the request a POST; this changes only the method's name, so a PUT goes out
    // as PUT with the same body.
    if (plan_.method != "POST") set(CURLOPT_CUSTOMREQUEST, plan_.method.c_str());
  } else if (plan_.method != "GET") {
    set(CURLOPT_CUSTOMREQUEST, plan_.method.c_str());
  }
  // curl reads 0 as its own default of minutes; the shortest wait we mean is 1 ms.
  set(CURLOPT_CONNECTTIMEOUT_MS, std::max<long>(1, plan_.connect_timeout.count()));
  set(CURLOPT_TCP_KEEPALIVE, 1L);
  set(CURLOPT_TCP_KEEPIDLE, 60L);
  set(CURLOPT_TCP_KEEPINTVL, 30L);
  // An explicit proxy, even an empty one, keeps curl from reading the environment itself.
  set(CURLOPT_PROXY, plan_.proxy ? plan_.proxy->c_str() : "");
  set(CURLOPT_NOPROXY, "");
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (plan_.connect_to) {
    set(CURLOPT_CONNECT_TO, static_cast<curl_slist*>(connect_to_list_));
    // A pinned connection is neither taken from the cache nor left in it, so that no other
    // request to the same host can end up on it, nor this one on another.
    set(CURLOPT_FRESH_CONNECT, 1L);
    set(CURLOPT_FORBID_REUSE, 1L);
  }
  // Without gzip, a body that the server encodes all the same is passed on undecoded.
  if (plan_.accept_gzip) {
    set(CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
  } else {
    set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
  }
  set(CURLOPT_HEADERFUNCTION, &Transfer::on_header);
  set(CURLOPT_HEADERDATA, this);
  set(CURLOPT_WRITEFUNCTION, &Transfer::on_body);
  set(CURLOPT_WRITEDATA, this);
  set(CURLOPT_PREREQFUNCTION, &Transfer::on_connected);
  set(CURLOPT_PREREQDATA, this);
  set(CURLOPT_XFERINFOFUNCTION, &Transfer::on_progress);
  set(CURLOPT_XFERINFODATA, this);
  set(CURLOPT_NOPROGRESS, 0L);
  if (!ok) {
    finish(Error(ClientError::invalid_request, "curl refused an option of the request")
               .context(std::format("the request to {} cannot be sent", plan_.origin)));
    release_handle();
  }
  return ok;
}

// May be called again, as the destructor does after the driver: the pointers are nulled, and
// freeing a null list does nothing. The easy handle goes before the lists it points to, and must
// be off the multi handle by then.
void Transfer::release_handle() {
  if (easy_ != nullptr) curl_easy_cleanup(easy_);
  curl_slist_free_all(static_cast<curl_slist*>(headers_list_));
  curl_slist_free_all(static_cast<curl_slist*>(connect_to_list_));
  easy_ = headers_list_ = connect_to_list_ = nullptr;
}

// The earlier of the total deadline and the end of the idle time: with a deadline at 10 s, the
// last activity at 3 s and an idle limit of 5 s, it is 8 s. The idle conditions must match those
// of check_deadlines(), or the driver would wake again and again for a time that never strikes.
std::optional<Clock::time_point> Transfer::next_deadline() const {
  std::optional<Clock::time_point> earliest = plan_.deadline;
  if (plan_.idle_timeout && connected_ && !paused()) {
    const auto idle_end = last_activity_ + *plan_.idle_timeout;
    if (!earliest || idle_end < *earliest) earliest = idle_end;
  }
  return earliest;
}

// True means that the transfer has been failed and the driver must take it out. The total time is
// tested first, so it is the one reported when both have run out.
bool Transfer::check_deadlines(Clock::time_point now) {
  const auto timed_out = [&](std::string why) {
    finish(Error(ClientError::timed_out, std::move(why))
               .context(std::format("the request to {} timed out", plan_.origin)));
    return true;
  };
  if (plan_.deadline && now >= *plan_.deadline) {
    // A plan with a deadline must have total_timeout too: the deadline decides, and total_timeout
    // is read only for the message.
    return timed_out(std::format("it took longer than {} ms", plan_.total_timeout->count()));
  }
  if (plan_.idle_timeout && connected_ && !paused() &&
      now - last_activity_ >= *plan_.idle_timeout) {
    return timed_out(std::format("nothing came for {} ms", plan_.idle_timeout->count()));
  }
  return false;
}

void Transfer::complete(int result) {
  const auto code = static_cast<CURLcode>(result);
  std::unique_lock lock(waits_.mutex());
  if (code != CURLE_OK) {
    settle(lock, std::unexpected(error_for(code)));
    return;
  }
  // A success must leave a head behind, or head() would report that no answer came.
  if (!head_) publish_head(lock);
  settle(lock, {});
}

void Transfer::finish(Error error) {
  std::unique_lock lock(waits_.mutex());
  settle(lock, std::unexpected(std::move(error)));
}

void Transfer::resume_if_drained() {
  {
    std::lock_guard lock(waits_.mutex());
    // Cleared even if nothing is resumed below, so that the reader can ask again.
    resume_asked_ = false;
    if (!paused_ || buffered_ >= kResumeBelow) return;
    // Cleared before curl goes on, since body_piece() may set it again during that very call.
    paused_ = false;
  }
  // The idle clock starts afresh, or the time spent waiting for the reader would count as the
  // server's silence.
  last_activity_ = Clock::now();
  // This may hand over the held-back data at once, through on_body, which takes the lock.
  curl_easy_pause(easy_, CURLPAUSE_CONT);
}

// Must not be called with the mutex of waits_ held, as it is not recursive.
bool Transfer::paused() const {
  std::lock_guard lock(waits_.mutex());
  return paused_;
}

// No exception may cross into curl: one (a failed allocation) fails the transfer instead, since
// a count other than the one given makes curl end it with a write error.
std::size_t Transfer::on_header(char* data, std::size_t size, std::size_t count,
                                void* self) noexcept {
  try {
    static_cast<Transfer*>(self)->header_line(std::string_view(data, size * count));
    return size * count;
  } catch (...) {
    return 0;
  }
}

std::size_t Transfer::on_body(char* data, std::size_t size, std::size_t count,
                              void* self) noexcept {
  try {
    return static_cast<Transfer*>(self)->body_piece(std::string_view(data, size * count));
  } catch (...) {
    return CURL_WRITEFUNC_ERROR;
  }
}

// curl calls this when the connection is ready, new or reused, just before the request goes out.
// Until then the idle time-out does not apply and only the connect and total limits count.
int Transfer::on_connected(void* self, char*, char*, int, int) noexcept {
  auto& transfer = *static_cast<Transfer*>(self);
  transfer.connected_ = true;
  transfer.last_activity_ = Clock::now();
  return CURL_PREREQFUNC_OK;
}

int Transfer::on_progress(void* self, std::int64_t, std::int64_t, std::int64_t,
                          std::int64_t uploaded) noexcept {
  auto& transfer = *static_cast<Transfer*>(self);
  // curl calls this whether or not anything has moved, so only a changed upload count is activity.
  // A long upload thus does not run into the idle time-out.
  if (uploaded != transfer.uploaded_) {
    transfer.uploaded_ = uploaded;
    transfer.last_activity_ = Clock::now();
  }
  return 0;
}

// Gathers the head line by line. Interim (1xx) heads are passed over; lines after the final head
// (trailers) are ignored.
void Transfer::header_line(std::string_view line) {
  last_activity_ = Clock::now();
  while (line.ends_with('\n') || line.ends_with('\r')) line.remove_suffix(1);
  // A status line starts a new head and drops the fields of the one before. With a 100 followed by
  // a 200, the blank line after the 100 publishes nothing, and the one after the 200 publishes
  // only the 200's fields.
  if (line.starts_with("HTTP/")) {
    pending_fields_.clear();
    in_head_ = true;
    return;
  }
  if (!in_head_) return;
  if (line.empty()) {
    in_head_ = false;
    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 100 && status < 200) return;
    std::unique_lock lock(waits_.mutex());
    publish_head(lock);
    return;
  }
  // Tested before the search for a colon, since a continued value may hold one: "a" followed by "
  // b:c" becomes "a b:c".
  if ((line[0] == ' ' || line[0] == '\t') && !pending_fields_.empty()) {
    // A folded line continues the value above it.
    pending_fields_.back().second += " " + std::string(trim(line));
    return;
  }
  // Only the first colon splits: "Host: a:80" gives "Host" and "a:80". A line without a colon is
  // dropped.
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return;
  pending_fields_.emplace_back(std::string(trim(line.substr(0, colon))),
                               std::string(trim(line.substr(colon + 1))));
}

std::size_t Transfer::body_piece(std::string_view piece) {
  last_activity_ = Clock::now();
  std::unique_lock lock(waits_.mutex());
  if (!head_) publish_head(lock);
  // The limit is tested before the piece is added, so the buffer can pass it by one piece: at
  // 1048575 bytes, a piece of 16384 is still taken. A refused piece is not lost, as curl keeps it
  // and delivers it again after the resume.
  if (buffered_ >= kMostBuffered) {
    paused_ = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  chunks_.emplace_back(piece);
  buffered_ += piece.size();
  waits_.wake_all(lock);
  return piece.size();
}

// The caller holds the lock for head_. The gathered fields are moved out, so a second call would
// publish a head without them.
void Transfer::publish_head(std::unique_lock<std::mutex>& lock) {
  long status = 0;
  curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
  Head head{.status = static_cast<std::uint16_t>(status)};
  for (auto& [name, value] : pending_fields_) head.headers.add(std::move(name), std::move(value));
  pending_fields_.clear();
  head_ = std::move(head);
  waits_.wake_all(lock);
}

void Transfer::settle(std::unique_lock<std::mutex>& lock, Result<void> outcome) {
  // A later finish() or complete() cannot replace an outcome that a reader may already have seen.
  if (outcome_) return;
  outcome_ = std::move(outcome);
  waits_.wake_all(lock);
}

Error Transfer::error_for(int result) const {
  const auto code = static_cast<CURLcode>(result);
  // curl's own message names the particular cause; the general text for the code stands in when
  // the buffer is empty. The buffer has its size from prepare(), which has run for any transfer
  // that curl completes.
  const std::string detail =
      error_buffer_.front() != '\0' ? error_buffer_.c_str() : curl_easy_strerror(code);
  const ClientError kind = kind_of(code);
  const std::string& origin = plan_.origin;
  const Error cause(kind, detail);
  switch (kind) {
    case ClientError::resolve:
      if (code == CURLE_COULDNT_RESOLVE_PROXY) {
        return cause.context(std::format("could not resolve the proxy for {}", origin));
      }
      return cause.context(std::format("could not resolve the host of {}", origin));
    case ClientError::connect: return cause.context(std::format("could not connect to {}", origin));
    // Only the connect limit is given to curl, so its time-out code is worded as a failed
    // connection. The total and idle limits are kept by check_deadlines(), which writes its own
    // messages.
    case ClientError::timed_out:
      return cause.context(std::format("could not connect to {} within {} ms", origin,
                                       plan_.connect_timeout.count()));
    case ClientError::tls:
      return cause.context(std::format("the secure connection to {} failed", origin));
    case ClientError::invalid_request:
      return cause.context(std::format("the request to {} cannot be sent", origin));
    default: return cause.context(std::format("the exchange with {} failed", origin));
  }
}

}  // namespace platform::http::client::detail
