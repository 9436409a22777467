/*
 * Tests token renewal and sign-in of DeviceSession against a small HTTP server on real loopback
 * sockets. The server's threads and the tests share the request log, the answer and the gate under
 * one mutex, and a notifier wakes coroutines that wait for a number of requests. To fix the order
 * of events, a test closes the gate, waits for the request to arrive, acts, and then releases the
 * answer. The background tests run the renewal loop on a manual clock, so its waits can be stepped
 * exactly while the sockets stay in real time.
 */
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <format>
#include <limits>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/src/async/blocking.hpp"
#include "platform/src/async/clock.hpp"
#include "platform/src/async/notify.hpp"
#include "platform/src/async/runtime.hpp"
#include "platform/src/async/time.hpp"
#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "server/src/session/device_session.hpp"
#include "server/src/workspaces/ids.hpp"

namespace zarno::server {
namespace {

using namespace std::chrono_literals;

// The sign-in provider's token endpoint on a loopback socket of its own: it logs each request
// as its request line, content type and body, and answers as the test says, holding its answers
// back while the gate is closed. One thread per connection; each answer closes its connection.
class TokenEndpoint {
 public:
  TokenEndpoint() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the kernel pick a free port, which getsockname reads back below, so tests
    // running side by side do not collide.
    sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}};
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(listener_, 8), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // The thread starts in the constructor body because the mutex, the gate and the lists are
    // declared after acceptor_; started from an initializer, accept_all could touch them before
    // they are constructed.
    acceptor_ = std::thread([this] { accept_all(); });
  }
  ~TokenEndpoint() {
    // The order matters. Opening the gate frees connection threads still waiting to answer, and
    // shutting the listener down makes the blocked accept fail, which ends accept_all. Only once
    // the acceptor is joined can nothing more be added to connections_, so the loop below may walk
    // it without the lock.
    release();
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    acceptor_.join();
    for (auto& connection : connections_) connection.join();
  }

  std::string issuer() const { return std::format("http://127.0.0.1:{}", port_); }

  void reply(int status, std::string body) {
    std::lock_guard hold(mutex_);
    status_ = status;
    body_ = std::move(body);
  }
  // Holds back answers only: requests are still read and logged while the gate is closed.
  void hold() {
    std::lock_guard hold(mutex_);
    open_ = false;
  }
  void release() {
    std::lock_guard hold(mutex_);
    open_ = true;
    opened_.notify_all();
  }

  std::vector<std::string> requests() {
    std::lock_guard hold(mutex_);
    return requests_;
  }
  async::Task<void> until_requests(std::size_t count) {
    for (;;) {
      // The waiter is taken before the count is read, so that a request logged between the check
      // and the await still ends the wait. The loop then counts again, since one arrival may not
      // be enough.
      auto wait = arrived_.waiter();
      if (requests().size() >= count) co_return;
      co_await wait;
    }
  }

 private:
  void accept_all() {
    for (;;) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      std::lock_guard hold(mutex_);
      connections_.emplace_back([this, fd] { serve(fd); });
    }
  }

  void serve(int fd) {
    std::string received;
    char buffer[4096];
    std::size_t head_end = std::string::npos;
    std::size_t body_length = 0;
    // Reads until the head is complete and the announced body has followed it; the 4 is the blank
    // line's "\r\n\r\n". With a head of 120 bytes and a content-length of 60, reading stops at 184
    // bytes. A request without a content-length counts as having no body.
    while (head_end == std::string::npos || received.size() < head_end + 4 + body_length) {
      const auto got = ::read(fd, buffer, sizeof buffer);
      if (got <= 0) break;
      received.append(buffer, static_cast<std::size_t>(got));
      if (head_end != std::string::npos) continue;
      head_end = received.find("\r\n\r\n");
      if (head_end != std::string::npos) {
        body_length = header_number(received.substr(0, head_end), "content-length");
      }
    }
    // A connection that ends before its head is complete is neither logged nor answered, so it
    // does not disturb the request counts.
    if (head_end == std::string::npos) {
      ::close(fd);
      return;
    }
    const auto head = received.substr(0, head_end);
    const auto line = head.substr(0, head.find("\r\n"));
    {
      // Logging comes before the wait at the gate, so until_requests can return while the answer
      // is still held. Cutting the request line at its last space drops the HTTP version: "POST /a
      // HTTP/1.1" becomes "POST /a". The lock is released before the notification because woken
      // waiters take it again in requests().
      std::lock_guard hold(mutex_);
      requests_.push_back(std::format("{} {} {}", line.substr(0, line.rfind(' ')),
                                      header_text(head, "content-type"),
                                      received.substr(head_end + 4)));
    }
    arrived_.notify_all();
    std::unique_lock hold(mutex_);
    opened_.wait(hold, [this] { return open_; });
    // The status and body are read after the gate opens, so a reply() made while a request is held
    // decides that request's answer.
    const auto answer = std::format(
        "HTTP/1.1 {} Answer\r\ncontent-type: application/json\r\ncontent-length: {}\r\n"
        "connection: close\r\n\r\n{}",
        status_, body_.size(), body_);
    hold.unlock();
    [[maybe_unused]] auto written = ::write(fd, answer.data(), answer.size());
    ::close(fd);
  }

  // Finds the name in a lower-cased copy and cuts the value from the original, whose offsets are
  // the same. The 3 covers the line break before the name and the colon after it: for the 12
  // letters of "content-type" the value is sought from 15 bytes past the match. For the last
  // header no line break follows, so the rest of the head is taken.
  static std::string header_text(const std::string& head, std::string_view name) {
    std::string lower = head;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto at = lower.find(std::format("\r\n{}:", name));
    if (at == std::string::npos) return {};
    const auto start = head.find_first_not_of(' ', at + 3 + name.size());
    return head.substr(start, head.find("\r\n", start) - start);
  }
  static std::size_t header_number(const std::string& head, std::string_view name) {
    const auto text = header_text(head, name);
    return text.empty() ? 0 : std::stoul(text);
  }

  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::thread acceptor_;
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = true;
  int status_ = 200;
  // The default answer gives no refresh token, which the first renewal test relies on.
  std::string body_ = R"({"access_token":"new","expires_in":3600})";
  std::vector<std::string> requests_;
  std::vector<std::thread> connections_;
  async::Notifier arrived_;
};

class Renewal : public ::testing::Test {
 protected:
  // A session of the endpoint whose access token expires `from_now` milliseconds from now.
  Session due_in(std::int64_t from_now, std::optional<std::string> refresh = "r+1 /") {
    // The issuer's two trailing slashes must not reach the request, since the first test expects
    // the path to be exactly /auth/oauth2/token. The default refresh token holds a plus, a space
    // and a slash, which form encoding has to change.
    return {.url = "https://zarno.test",
            .issuer = endpoint_.issuer() + "//",
            .client_id = "desk",
            .access = "old",
            .refresh = std::move(refresh),
            .expires = now_ms() + from_now};
  }
  Result<void> renew() { return runtime_.block_on(store_->renew()); }

  TempDir dir_;
  TokenEndpoint endpoint_;
  std::shared_ptr<DeviceSession> store_ = must(DeviceSession::open(dir_ / "session.json"));
  // Declared last and so destroyed first, before the store and the endpoint that its tasks use.
  async::Runtime runtime_{{.name = "renewal", .threads = 2}};
};

TEST_F(Renewal, SendsTheRefreshFormAndKeepsTheRefreshTokenItIsNotGiven) {
  must(store_->set(due_in(30'000)));
  must(renew());
  EXPECT_EQ(
      endpoint_.requests(),
      std::vector<std::string>{"POST /auth/oauth2/token application/x-www-form-urlencoded "
                               "client_id=desk&grant_type=refresh_token&refresh_token=r%2B1+%2F"});
  auto renewed = *store_->current();
  EXPECT_EQ(renewed.access, "new");
  EXPECT_EQ(renewed.refresh, "r+1 /");
  // The provider counts in seconds and the session in milliseconds, so 3600 becomes 3'600'000. The
  // tolerance of five seconds covers the time the test itself takes.
  EXPECT_NEAR(static_cast<double>(renewed.expires), static_cast<double>(now_ms() + 3'600'000),
              5'000);
}

TEST_F(Renewal, MakesNoRequestWhileTheTokenIsFreshOrCannotBeRenewed) {
  // With 120 seconds left no request is made, while 30 seconds in the test above led to one, so
  // the renewal margin lies between them. The second session is already due but has no refresh
  // token: renew() succeeds without a request.
  must(store_->set(due_in(120'000)));
  must(renew());
  must(store_->set(due_in(0, std::nullopt)));
  must(renew());
  EXPECT_EQ(endpoint_.requests().size(), 0u);
}

TEST_F(Renewal, ARefusalEndsTheSessionAndOtherFailuresKeepIt) {
  // A case without an error text is a refusal, which ends the session as a sign-out while renew()
  // itself succeeds. In the others renew() fails and the session must stay as it was. The 200 case
  // belongs there because its body "{}" has no access token to read.
  struct Case {
    int status;
    std::optional<std::string> error;
  };
  for (const auto& [status, error] : {
           Case{400, std::nullopt},
           Case{401, std::nullopt},
           Case{503, "the sign-in provider answered 503 Service Unavailable"},
           Case{408, "the sign-in provider answered 408 Request Timeout"},
           Case{429, "the sign-in provider answered 429 Too Many Requests"},
           Case{200, "read the renewed sign-in"},
       }) {
    endpoint_.reply(status, "{}");
    const auto session = due_in(0);
    must(store_->set(session));
    // Read after the set in each round, because earlier refusals have already raised the count.
    const auto generation = store_->generation();
    auto renewed = renew();
    if (!error) {
      EXPECT_TRUE(renewed) << status;
      EXPECT_EQ(store_->current(), std::nullopt) << status;
      EXPECT_TRUE(store_->signed_out()) << status;
      EXPECT_EQ(store_->generation(), generation + 1) << status;
    } else {
      EXPECT_EQ(must_fail(std::move(renewed)).text(), *error) << status;
      EXPECT_EQ(store_->current(), session) << status;
    }
  }
}

TEST_F(Renewal, TwoRenewalsAtOnceMakeOneRequest) {
  must(store_->set(due_in(0)));
  endpoint_.hold();
  auto first = runtime_.spawn(store_->renew());
  runtime_.block_on(endpoint_.until_requests(1));
  // The second renewal starts while the first one's request is held at the gate. The short sleep
  // gives it time to send a request of its own, which the count below would show.
  auto second = runtime_.spawn(store_->renew());
  runtime_.block_on(async::sleep(50ms));
  endpoint_.release();
  must(runtime_.block_on(first.join()));
  must(runtime_.block_on(second.join()));
  EXPECT_EQ(endpoint_.requests().size(), 1u);
  EXPECT_EQ(store_->current()->access, "new");
}

TEST_F(Renewal, ASignOutDuringARenewalStaysSignedOut) {
  must(store_->set(due_in(0)));
  endpoint_.hold();
  auto renewal = runtime_.spawn(store_->renew());
  runtime_.block_on(endpoint_.until_requests(1));
  // The sign-out lands between the request and its answer. The new token then belongs to a session
  // that is no longer current, so it must be dropped; storing it would sign the user in again.
  must(store_->set(std::nullopt));
  endpoint_.release();
  must(runtime_.block_on(renewal.join()));
  EXPECT_EQ(store_->current(), std::nullopt);
  EXPECT_TRUE(store_->signed_out());
}

TEST_F(Renewal, SignInExchangesTheCode) {
  // The answer names neither a lifetime nor a refresh token. The session then gets 300 seconds,
  // seen below as 300'000 milliseconds, and no refresh token.
  endpoint_.reply(200, R"({"access_token":"first","token_type":"Bearer"})");
  must(runtime_.block_on(store_->sign_in("https://zarno.test", endpoint_.issuer() + "/", "desk",
                                         "http://127.0.0.1:9/cb", "c0de", "v&1")));
  EXPECT_EQ(endpoint_.requests().at(0),
            "POST /auth/oauth2/token application/x-www-form-urlencoded "
            "client_id=desk&grant_type=authorization_code&"
            "redirect_uri=http%3A%2F%2F127.0.0.1%3A9%2Fcb&code=c0de&code_verifier=v%261");
  auto session = *store_->current();
  EXPECT_EQ(session.access, "first");
  EXPECT_EQ(session.refresh, std::nullopt);
  EXPECT_NEAR(static_cast<double>(session.expires), static_cast<double>(now_ms() + 300'000), 5'000);

  // A refused exchange reports its error and leaves the session from the first sign-in in place,
  // unlike a refused renewal, which ends it.
  endpoint_.reply(400, R"({"error":"invalid_grant"})");
  auto refused =
      must_fail(runtime_.block_on(store_->sign_in("u", endpoint_.issuer(), "desk", "r", "c", "v")));
  EXPECT_EQ(refused.full(),
            "exchange the authorization code: the sign-in provider answered 400 Bad Request");
  EXPECT_EQ(store_->current(), session);
}

// The largest lifetime cannot be turned into milliseconds and added to the present without
// overflow, so the expiry stops at the largest value. The most negative one must not wrap into the
// future.
TEST(Grant, ExpiryArithmeticSaturates) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ((Grant{.expires_in = kMax}).expires(), kMax);
  EXPECT_LE((Grant{.expires_in = std::numeric_limits<std::int64_t>::min()}).expires(), now_ms());
  EXPECT_LE((Grant{.expires_in = 0}).expires(), now_ms());
}

// Adds a second runtime on a manual clock for the renewal loop. clock_ has to stay above manual_,
// whose initializer uses it.
class BackgroundRenewal : public Renewal {
 protected:
  std::shared_ptr<async::ManualClock> clock_ = std::make_shared<async::ManualClock>();
  async::Runtime manual_{{.name = "keep-renewed", .threads = 1, .clock = clock_}};
};

TEST_F(BackgroundRenewal, RetriesWithAGrowingBackOffWhileTheProviderFails) {
  endpoint_.reply(503, "");
  auto session = due_in(0);
  // due_in counts from now_ms(), so the expiry is set again from the manual clock that the loop
  // runs on.
  session.expires = unix_ms(clock_->system_now());
  must(store_->set(session));
  // The first wait is 5 seconds and the second 10: after 9 seconds there are still 2 requests, and
  // one second more brings the third, hence {2, 3}. The fixture is passed as a parameter because a
  // coroutine keeps its parameters in its frame, while captures would live in the lambda object.
  auto scenario = [](auto* test) -> async::Task<std::vector<std::size_t>> {
    auto& clock = *test->clock_;
    auto& endpoint = test->endpoint_;
    std::vector<std::size_t> requests;
    auto renewing = async::spawn(test->store_->keep_renewed());
    co_await endpoint.until_requests(1);
    // The clock may move only once the loop is asleep. Advanced earlier, the 5 seconds would pass
    // before the timer is set, and the test would wait for a second request that does not come.
    co_await clock.until_sleepers(1);
    clock.advance(5s);
    co_await endpoint.until_requests(2);
    co_await clock.until_sleepers(1);
    clock.advance(9s);
    // A real pause, as a request sent too early would need real time to cross the socket. It runs
    // through async::blocking to keep the runtime's only thread free for the loop.
    co_await async::blocking([] { std::this_thread::sleep_for(100ms); });
    requests.push_back(endpoint.requests().size());
    clock.advance(1s);
    co_await endpoint.until_requests(3);
    requests.push_back(endpoint.requests().size());
    co_await renewing.abort_and_wait();
    co_return requests;
  };
  EXPECT_EQ(manual_.block_on(scenario(this)), (std::vector<std::size_t>{2, 3}));
  EXPECT_EQ(store_->current(), session);
}

// A provider whose tokens live no longer than the renewal margin is asked again only after the
// back-off, though each answer changes the session.
TEST_F(BackgroundRenewal, AShortLivedTokenIsRenewedNoFasterThanTheBackOff) {
  endpoint_.reply(200, R"({"access_token":"brief","expires_in":30})");
  auto session = due_in(0);
  session.expires = unix_ms(clock_->system_now());
  must(store_->set(session));
  auto scenario = [](auto* test) -> async::Task<std::vector<std::size_t>> {
    auto& clock = *test->clock_;
    auto& endpoint = test->endpoint_;
    std::vector<std::size_t> requests;
    auto renewing = async::spawn(test->store_->keep_renewed());
    co_await endpoint.until_requests(1);
    co_await clock.until_sleepers(1);
    // The manual clock stands still here, so a second request could only come from the loop
    // reacting to the session it has just stored.
    co_await async::blocking([] { std::this_thread::sleep_for(200ms); });
    requests.push_back(endpoint.requests().size());
    clock.advance(5s);
    co_await endpoint.until_requests(2);
    co_await clock.until_sleepers(1);
    co_await async::blocking([] { std::this_thread::sleep_for(200ms); });
    requests.push_back(endpoint.requests().size());
    co_await renewing.abort_and_wait();
    co_return requests;
  };
  EXPECT_EQ(manual_.block_on(scenario(this)), (std::vector<std::size_t>{1, 2}));
  EXPECT_EQ(store_->current()->access, "brief");
}

TEST_F(BackgroundRenewal, ASessionWithoutARefreshTokenSetsNoTimer) {
  auto scenario = [](auto* test) -> async::Task<std::size_t> {
    auto renewing = async::spawn(test->store_->keep_renewed());
    // Lets the loop start and find no session before one is set, so that it has to notice the
    // change.
    co_await async::yield_now();
    must(test->store_->set(test->due_in(0, std::nullopt)));
    co_await async::blocking([] { std::this_thread::sleep_for(100ms); });
    // The session is due but cannot be renewed, so no sleeper may exist. Setting a renewable
    // session afterwards must produce one, which shows that the loop was still waiting for changes
    // and had not ended.
    const auto idle = test->clock_->sleepers();
    must(test->store_->set(test->due_in(3'600'000)));
    co_await test->clock_->until_sleepers(1);
    co_await renewing.abort_and_wait();
    co_return idle;
  };
  EXPECT_EQ(manual_.block_on(scenario(this)), 0u);
  EXPECT_EQ(endpoint_.requests().size(), 0u);
}

}  // namespace
}  // namespace zarno::server
