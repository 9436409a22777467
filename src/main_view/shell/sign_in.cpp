#include "src/engine/sign_in.hpp"

#include <chrono>
#include <mutex>

#include "platform/src/async/oneshot.hpp"
#include "platform/src/async/time.hpp"
#include "ravu/core/config/build_settings.hpp"
#include "src/engine/emitter.hpp"
#include "src/engine/engine.hpp"
#include "src/engine/quitting.hpp"
#include "src/engine/reachability.hpp"
#include "src/main_view/controller.hpp"
#include "src/main_view/inputs.hpp"

// Signing in through the system browser, and signing out. Only one sign-in waits in the browser
// at a time: the framework's browser step serves one caller, so a new sign-in first gives up the
// one before it, which the user may have abandoned in the browser.
namespace zarno::main_view {

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kBrowserFailed = "Couldn't open your browser to sign in.";
constexpr auto kReachLimit = 3000ms;
// How long a new sign-in waits for the one it gives up to let go of the browser step.
constexpr auto kGiveUpLimit = 5s;

// The sign-in waiting in the browser, if any: its request state, and the way to learn it ended.
struct Waiting {
  std::uint64_t attempt = 0;
  std::string state;
  std::shared_ptr<async::oneshot::Receiver<std::monostate>> ended;
};

struct SignIns {
  std::mutex mutex;
  std::uint64_t latest = 0;        // Guarded by mutex,
  std::optional<Waiting> waiting;  // and so is this.
};

SignIns& sign_ins() {
  static SignIns record;
  return record;
}

// Ends the browser step of a sign-in that waits there: its callback arrives, refused, and the
// sign-in ends without a word.
async::Task<void> give_up(Waiting waiting) {
  if (const auto* emitter = app::emitter()) {
    auto own = *emitter;
    json::Object payload;
    payload["url"] =
        std::format("{}?error=access_denied&state={}", session::kRedirectUri, waiting.state);
    own.emit_all("lifecycle:open-url", json::Value(std::move(payload)));
  }
  co_await async::timeout(kGiveUpLimit, waiting.ended->receive());
}

// The sign-in itself; gives the text to show at the gate, or none on success.
async::Task<std::optional<std::string>> sign_in_steps(
    std::shared_ptr<MainView> view, std::uint64_t attempt,
    async::oneshot::Receiver<std::monostate> ended) {
  const auto provider = ravu::config::sign_in_url();
  if (!session::behind_proxy() && !co_await session::provider_reachable(provider, kReachLimit)) {
    co_return std::string(kBrowserFailed);
  }
  auto pending = session::pending();
  if (!pending) co_return pending.error().text();

  auto local = engine::local();
  const bool signed_out = local && local->session && local->session->signed_out();
  const std::string scheme(session::kRedirectUri.substr(0, session::kRedirectUri.find(':')));
  const session::Endpoints endpoints{.provider = provider, .resource = view->app()->hosted_base()};
  {
    std::lock_guard hold(sign_ins().mutex);
    sign_ins().waiting = Waiting{
        .attempt = attempt,
        .state = pending->state,
        .ended = std::make_shared<async::oneshot::Receiver<std::monostate>>(std::move(ended))};
  }
  json::Object arguments;
  arguments["url"] = session::authorize_url(endpoints, *pending, signed_out);
  arguments["callbackScheme"] = scheme;
  arguments["ephemeral"] = signed_out;
  auto answer = co_await view->invoke()->invoke("web-authentication:start",
                                                json::Value(std::move(arguments)));
  const auto* object = answer ? answer->if_object() : nullptr;
  const auto* url = object != nullptr ? object->if_contains("Ok") : nullptr;
  if (url == nullptr || !url->is_string()) co_return std::string(kBrowserFailed);

  auto code = session::callback_code(url->get_string(), pending->state);
  if (!code) co_return code.error().text();
  if (!local) co_return std::string("the mail engine is not running");

  if (local->session->current() == std::nullopt && local->session->signed_out()) {
    auto slot = co_await local->copies->lock();
    if (!local->session->current() && local->session->signed_out()) {
      if (auto forgotten = co_await local->copies->forget(slot); !forgotten) {
        co_return forgotten.error().text();
      }
    }
  }
  auto stored = co_await local->session->sign_in(
      view->app()->hosted_base(), provider, std::string(session::kClientId),
      std::string(session::kRedirectUri), *code, pending->verifier);
  if (!stored) co_return stored.error().text();
  co_return std::nullopt;
}

async::Task<void> run_sign_in(std::shared_ptr<MainView> view) {
  std::uint64_t attempt = 0;
  std::optional<Waiting> earlier;
  {
    std::lock_guard hold(sign_ins().mutex);
    attempt = ++sign_ins().latest;
    earlier = std::exchange(sign_ins().waiting, std::nullopt);
  }
  if (earlier) co_await give_up(*std::move(earlier));

  // The sender goes with this task, which tells a later sign-in that this one has ended.
  auto [ended, end_seen] = async::oneshot::channel<std::monostate>();
  auto failure = co_await sign_in_steps(view, attempt, std::move(end_seen));
  bool latest = false;
  {
    std::lock_guard hold(sign_ins().mutex);
    latest = sign_ins().latest == attempt;
    if (sign_ins().waiting && sign_ins().waiting->attempt == attempt) sign_ins().waiting.reset();
  }
  // A sign-in given up for a newer one says nothing: the newer one speaks.
  if (failure && latest) view->handle().set_input(input::gate_error.index, json::Value(*failure));
}

async::Task<void> run_sign_out(std::shared_ptr<MainView> view) {
  // The account's open work ends first, while it still has the account: the compose and settings
  // windows keep what they hold, and a change or send in its undo window goes ahead now rather
  // than after the sign-out. A window that could not keep its work holds the sign-out back; it
  // has said why. So does a message sent that has not gone out yet.
  if (!co_await quitting::settle(view->app())) co_return;
  // Those words stay until something replaces them: they ask for a later sign-out.
  if (auto unsent = co_await quitting::unsent_mail(view->app())) {
    view->show_notice(NoticeGlyph::error, *std::move(unsent));
    co_return;
  }
  if (auto out = co_await view->client().sign_out(); !out) {
    view->flash(NoticeGlyph::error, out.error().text());
  }
}

}  // namespace

void MainView::sign_in() {
  handle_.set_input(input::gate_error.index, json::Value(""));
  start([](std::shared_ptr<MainView> view) { return run_sign_in(std::move(view)); });
}

void MainView::commit_signout() {
  {
    auto state = this->state();
    state->signout_open = false;
    state->signout_draft.reset();
  }
  render_overlays();
  start([](std::shared_ptr<MainView> view) { return run_sign_out(std::move(view)); });
}

}  // namespace zarno::main_view
