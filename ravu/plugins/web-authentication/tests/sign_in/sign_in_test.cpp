/*
 * Drives the start command from arguments to answer with an event source that the test emits on
 * and a fake xdg-open, then checks `validate` and the error records directly. A test starts a
 * sign-in as a task, waits until it listens, emits payloads and joins the handle to read the
 * answer. The wait matters, because an event emitted before the listener exists is lost. The
 * permit belongs to the whole process, so each test brings its sign-ins to an end before the next
 * one starts.
 */
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "platform/src/async/runtime.hpp"
#include "ravu/core/runtime/context.hpp"
#include "ravu/plugins/testing/support/fake_program.hpp"
#include "ravu/plugins/web-authentication/src/web_authentication_plugin.hpp"

namespace ravu::plugins::web_authentication {
namespace {

using namespace std::chrono_literals;
namespace async = platform::async;

// An event bus of one event name that the test emits on.
class FakeEvents : public OpenUrlEvents {
 public:
  std::uint64_t listen(Callback callback) override {
    std::lock_guard lock(mutex_);
    listeners_[++next_id_] = std::move(callback);
    changed_.notify_all();
    return next_id_;
  }
  void unlisten(std::uint64_t id) override {
    std::lock_guard lock(mutex_);
    listeners_.erase(id);
  }
  void emit(std::string_view payload) {
    std::vector<Callback> callbacks;
    {
      std::lock_guard lock(mutex_);
      // Copied so that the callbacks run without the lock: the mutex is not recursive, and a
      // sign-in that ends meanwhile calls `unlisten` from a task thread. A copy may therefore run
      // after its removal, which the plug-in's callback bears because it holds its slot weakly.
      for (auto& [id, callback] : listeners_) callbacks.push_back(callback);
    }
    const auto value = json::parse(payload).value();
    for (auto& callback : callbacks) callback(value);
  }
  bool wait_for_listener() {
    std::unique_lock lock(mutex_);
    // The predicate is tested before the first wait, so a listener that was added earlier counts
    // too. False means that ten seconds passed without one.
    return changed_.wait_for(lock, 10s, [&] { return !listeners_.empty(); });
  }
  std::size_t listeners() {
    std::lock_guard lock(mutex_);
    return listeners_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::uint64_t, Callback> listeners_;
  std::uint64_t next_id_ = 0;
};

struct SignIn : ::testing::Test {
  async::Runtime tasks{{.name = "test", .threads = 2}};
  testing::FakeProgram xdg_open{"xdg-open"};
  std::shared_ptr<FakeEvents> events = std::make_shared<FakeEvents>();
  // With its events given here, the plug-in works without `initialize`, which fills in the pointer
  // only when it is null.
  WebAuthenticationPlugin plugin{events};

  async::JoinHandle<runtime::CommandResult> start(std::string_view arguments) {
    auto handler = plugin.async_commands().at(0).handler;
    return tasks.spawn(runtime::request_context.with(runtime::RequestContext{},
                                                     (*handler)(json::parse(arguments).value())));
  }
  std::string answer(async::JoinHandle<runtime::CommandResult>& handle) {
    return json::write(tasks.block_on(handle.join()).value());
  }
  std::string answer(std::string_view arguments) {
    auto handle = start(arguments);
    return answer(handle);
  }
};

constexpr std::string_view sign_in_arguments =
    R"({"url":"https://id.example/authorize?state=s","callbackScheme":"com.zarno","ephemeral":true})";

TEST_F(SignIn, AnswersTheFirstCallbackOfItsSchemeAsItArrived) {
  auto first = start(sign_in_arguments);
  ASSERT_TRUE(events->wait_for_listener());
  // The first sign-in took the permit before it began to listen, so once the listener is seen this
  // second one is sure to be refused.
  EXPECT_EQ(answer(sign_in_arguments), R"({"Err":{"kind":"InProgress"}})");

  // Another scheme, a URL that is no string and text that does not parse each leave the slot's
  // sender in place, so the sign-in goes on waiting.
  events->emit(R"({"url":"mailto:a@example.org"})");
  events->emit(R"({"url":5})");
  events->emit(R"({"url":"not a url"})");
  // Schemes are compared in lower case, but the answer keeps the capitals of the payload.
  events->emit(R"({"url":"COM.ZARNO://callback?code=1&state=s"})");
  // Matches as well, but the sender was taken by the callback before it, so this one changes
  // nothing.
  events->emit(R"({"url":"com.zarno://callback?code=2"})");
  EXPECT_EQ(answer(first), R"({"Ok":"COM.ZARNO://callback?code=1&state=s"})");
  // No wait is needed: the coroutine's locals, the listener and the permit among them, are
  // destroyed before its answer can be joined.
  EXPECT_EQ(events->listeners(), 0u);

  // The permit is free again, and the browser saw exactly the URL it was given.
  auto second = start(sign_in_arguments);
  ASSERT_TRUE(events->wait_for_listener());
  // Only the scheme has to match; a URL without "//" is accepted.
  events->emit(R"({"url":"com.zarno:done"})");
  EXPECT_EQ(answer(second), R"({"Ok":"com.zarno:done"})");
  // A callback ends the sign-in without waiting for the detached browser step, so the second call
  // may be recorded later. This polls for about five seconds at most.
  for (int i = 0; i < 500 && xdg_open.calls().size() < 2; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(xdg_open.calls(),
            (std::vector<std::vector<std::string>>{{"https://id.example/authorize?state=s"},
                                                   {"https://id.example/authorize?state=s"}}));
}

// No callback is emitted, so the answer can only come from the browser step, whose error text is
// put into the reason unchanged.
TEST_F(SignIn, ABrowserThatFailsEndsTheSignIn) {
  xdg_open.set_exit_code(3);
  EXPECT_EQ(answer(sign_in_arguments),
            R"({"Err":{"kind":"Failed","reason":"Failed to open: exit status: 3"}})");
  EXPECT_EQ(events->listeners(), 0u);
}

TEST_F(SignIn, RefusesBadArgumentsAndAStoppedHost) {
  const std::string arguments_error =
      R"({"Err":{"kind":"Failed","reason":"expected { url: string, callbackScheme: string, ephemeral?: boolean }"}})";
  // "ephemeral" may be left out, but a null that is present is not a boolean and is refused.
  EXPECT_EQ(answer(R"({"url":"https://a.example/","callbackScheme":"x","ephemeral":null})"),
            arguments_error);
  EXPECT_EQ(answer(R"({"url":"https://a.example/"})"), arguments_error);
  // Both values are bad here; the URL's rule is reported because `validate` looks at the scheme
  // last.
  EXPECT_EQ(answer(R"({"url":"ftp://a.example/","callbackScheme":"1x"})"),
            R"({"Err":{"kind":"Failed","reason":"authorization URL must be an absolute HTTPS URL )"
            R"((or HTTP to a loopback host) without whitespace or control characters"}})");

  // Teardown drops the events pointer, so even good arguments are refused from now on.
  plugin.teardown();
  EXPECT_EQ(answer(sign_in_arguments),
            R"({"Err":{"kind":"Failed","reason":"the native host is not running"}})");
  EXPECT_TRUE(xdg_open.calls().empty());
}

TEST(SignInRules, AuthorizationUrlsAndCallbackSchemes) {
  const std::string url_rule =
      "authorization URL must be an absolute HTTPS URL (or HTTP to a loopback host) without "
      "whitespace or control characters";
  // The parser's own text follows a fixed prefix, so for `unparsable` only that prefix is
  // compared.
  enum Verdict { accepted, against_the_rule, unparsable };
  struct Case {
    std::string_view url;
    Verdict verdict;
  };
  const Case cases[] = {
      {"https://id.example/authorize?x=1", accepted},
      {"http://LOCALHOST:8080/cb", accepted},
      {"http://127.0.0.2/", accepted},
      {"http://[::1]:9/", accepted},
      {"http://id.example/", against_the_rule},
      {"ftp://id.example/", against_the_rule},
      {"https://id.example/a b", against_the_rule},
      {"https://id.example/?q=a\u00A0b", against_the_rule},
      // Refused by the URL parser already.
      {"https:id.example/authorize", unparsable},
      {"https://id.example/?q=a\tb", unparsable},
  };
  for (const auto& c : cases) {
    const auto reason = validate(c.url, "com.zarno");
    if (c.verdict == accepted) {
      EXPECT_FALSE(reason) << c.url << ": " << *reason;
    } else if (c.verdict == against_the_rule) {
      EXPECT_EQ(reason, url_rule) << c.url;
    } else {
      EXPECT_TRUE(reason && reason->starts_with("invalid authorization URL: ")) << c.url;
    }
  }
  EXPECT_TRUE(validate("relative/path", "x")->starts_with("invalid authorization URL: "));
  // The URL is judged first.
  EXPECT_EQ(validate("ftp://x/", "_bad"), url_rule);

  for (auto scheme : {"com.zarno", "a1+b-c.d"}) EXPECT_FALSE(validate("https://a/", scheme));
  // In turn: empty, a digit in first place, an underscore, and a space.
  for (auto scheme : {"", "1app", "my_app", "my app"}) {
    EXPECT_EQ(validate("https://a/", scheme),
              "callback scheme must start with an ASCII letter and contain only ASCII letters, "
              "digits, '+', '-' or '.'")
        << scheme;
  }
}

TEST(SignInErrors, RecordsReadAndShowAsWritten) {
  for (const auto& error : {Error{Error::Kind::cancelled, {}}, Error{Error::Kind::in_progress, {}},
                            Error{Error::Kind::unsupported, {}}, Error::failed("channel closed")}) {
    EXPECT_EQ(Error::from_json(error.to_json()).value(), error);
  }
  EXPECT_EQ(Error::failed("channel closed").to_string(),
            "web authentication failed: channel closed");
  EXPECT_EQ((Error{Error::Kind::unsupported, {}}).to_string(),
            "web authentication is unsupported on this platform");
  // The order of members does not matter and "extra" is ignored.
  EXPECT_EQ(
      Error::from_json(json::parse(R"({"reason":"r","extra":1,"kind":"Failed"})").value()).value(),
      Error::failed("r"));
  EXPECT_EQ(Error::from_json(json::parse(R"(["Failed","r"])").value()).value(), Error::failed("r"));
  // In turn: a kind in the wrong case, "Failed" without its reason, no kind, and a value that is
  // neither object nor array.
  for (auto bad : {R"({"kind":"failed","reason":"r"})", R"({"kind":"Failed"})", R"({})", "5"}) {
    EXPECT_FALSE(Error::from_json(json::parse(bad).value())) << bad;
  }
}

}  // namespace
}  // namespace ravu::plugins::web_authentication
