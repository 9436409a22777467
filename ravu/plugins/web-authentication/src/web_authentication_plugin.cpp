#include "ravu/plugins/web-authentication/src/web_authentication_plugin.hpp"

#include <atomic>
#include <map>
#include <variant>

#include "platform/src/async/queue.hpp"
#include "platform/src/async/runtime.hpp"
#include "platform/src/http/url.hpp"
#include "platform/src/text.hpp"
#include "platform/src/utf8.hpp"
#include "ravu/core/runtime/context.hpp"
#include "ravu/plugins/opener/src/opener_plugin.hpp"

namespace ravu::plugins::web_authentication {
namespace {

namespace async = platform::async;

constexpr std::string_view arguments_reason =
    "expected { url: string, callbackScheme: string, ephemeral?: boolean }";
constexpr std::string_view url_rule =
    "authorization URL must be an absolute HTTPS URL (or HTTP to a loopback host) without "
    "whitespace or control characters";
constexpr std::string_view scheme_rule =
    "callback scheme must start with an ASCII letter and contain only ASCII letters, digits, '+', "
    "'-' or '.'";

// Held while a sign-in runs, by one caller in the whole process.
std::atomic<bool> active{false};

class Permit {
 public:
  static std::optional<Permit> take() {
    if (active.exchange(true)) return std::nullopt;
    return Permit();
  }
  Permit(Permit&& other) noexcept : held_(std::exchange(other.held_, false)) {}
  Permit(const Permit&) = delete;
  ~Permit() {
    if (held_) active.store(false);
  }

 private:
  Permit() = default;
  bool held_ = true;
};

// Listens on the application's event emitter through one listener of its own, registered on the
// first `listen`, which hands each event to the callbacks listening at that moment. The emitter
// removes no listener, so removal happens here.
class EmitterEvents : public OpenUrlEvents, public std::enable_shared_from_this<EmitterEvents> {
 public:
  explicit EmitterEvents(runtime::EventEmitter emitter) : emitter_(std::move(emitter)) {}

  std::uint64_t listen(Callback callback) override {
    std::uint64_t id = 0;
    {
      std::lock_guard lock(mutex_);
      id = ++next_id_;
      callbacks_.emplace(id, std::make_shared<const Callback>(std::move(callback)));
    }
    // Outside the lock: the emitter hands over the events it kept at once, on this thread.
    std::call_once(registered_, [this] {
      emitter_.listen("lifecycle:open-url", std::nullopt,
                      [weak = weak_from_this()](std::string_view, const json::Value& payload) {
                        if (auto self = weak.lock()) self->deliver(payload);
                      });
    });
    return id;
  }

  void unlisten(std::uint64_t id) override {
    std::lock_guard lock(mutex_);
    callbacks_.erase(id);
  }

 private:
  void deliver(const json::Value& payload) {
    std::vector<std::shared_ptr<const Callback>> listening;
    {
      std::lock_guard lock(mutex_);
      for (const auto& [id, callback] : callbacks_) listening.push_back(callback);
    }
    for (const auto& callback : listening) (*callback)(payload);
  }

  runtime::EventEmitter emitter_;
  std::once_flag registered_;
  std::mutex mutex_;
  std::map<std::uint64_t, std::shared_ptr<const Callback>> callbacks_;  // guarded by mutex_
  std::uint64_t next_id_ = 0;                                           // guarded by mutex_
};

// What a sign-in waits for: the callback URL, or the end of the browser step (with the opener's
// text when it failed, or the word that the task itself failed).
struct Callback {
  std::string url;
};
struct BrowserDone {
  std::optional<std::string> error;
};
struct BrowserFailed {};
using Outcome = std::variant<Callback, BrowserDone, BrowserFailed>;
using OutcomeSender = async::queue::Sender<Outcome>;

// The callback's sending end of one sign-in, taken by the first matching callback.
struct Slot {
  std::mutex mutex;
  std::optional<OutcomeSender> sender;
  std::string scheme;
};

// Removes the listener when the sign-in ends, however it ends.
class Listener {
 public:
  Listener(std::shared_ptr<OpenUrlEvents> events, std::uint64_t id)
      : events_(std::move(events)), id_(id) {}
  Listener(const Listener&) = delete;
  ~Listener() { events_->unlisten(id_); }

 private:
  std::shared_ptr<OpenUrlEvents> events_;
  std::uint64_t id_;
};

void on_open_url(const std::weak_ptr<Slot>& weak, const json::Value& payload) {
  const auto slot = weak.lock();
  const auto* object = payload.if_object();
  const auto* url = object != nullptr ? object->if_contains("url") : nullptr;
  if (!slot || url == nullptr || !url->is_string()) return;
  const auto parsed = platform::http::Url::parse(url->get_string());
  if (!parsed ||
      platform::text::ascii_lower(parsed->scheme()) != platform::text::ascii_lower(slot->scheme)) {
    return;
  }
  std::optional<OutcomeSender> sender;
  {
    std::lock_guard lock(slot->mutex);
    sender.swap(slot->sender);
  }
  if (sender) sender->try_send(Callback{std::string(url->get_string())});
}

bool is_loopback_host(const platform::http::Url& url) {
  switch (url.host_kind()) {
    case platform::http::HostKind::name: return url.host() == "localhost";
    case platform::http::HostKind::ipv4: return url.host().starts_with("127.");
    case platform::http::HostKind::ipv6: return url.host() == "[::1]";
    case platform::http::HostKind::none: return false;
  }
  return false;
}

// Nothing at or below U+0020, from U+007F to U+009F, and no Unicode white space.
bool has_blank_or_control(std::string_view text) {
  const auto decoded = platform::utf8::lossy(text);
  std::string_view rest = decoded;
  while (!rest.empty()) {
    const auto next = platform::utf8::decode(rest);
    const auto scalar = next.scalar;
    if (scalar <= 0x20 || (scalar >= 0x7F && scalar <= 0x9F) ||
        platform::text::is_white_space(scalar)) {
      return true;
    }
    rest.remove_prefix(std::max<std::size_t>(next.length, 1));
  }
  return false;
}

bool is_scheme(std::string_view scheme) {
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  return !scheme.empty() && letter(scheme.front()) && std::ranges::all_of(scheme, [&](char c) {
    return letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  });
}

json::Value ok(std::string url) {
  json::Object record;
  record["Ok"] = url;
  return record;
}

json::Value err(const Error& error) {
  json::Object record;
  record["Err"] = error.to_json();
  return record;
}

// Reports the end of the browser step once, also when its task fails before it could.
class BrowserReport {
 public:
  explicit BrowserReport(OutcomeSender sender) : sender_(std::move(sender)) {}
  BrowserReport(const BrowserReport&) = delete;
  ~BrowserReport() {
    if (!sent_) sender_.try_send(BrowserFailed{});
  }
  void done(std::optional<std::string> error) {
    sent_ = true;
    sender_.try_send(BrowserDone{std::move(error)});
  }

 private:
  OutcomeSender sender_;
  bool sent_ = false;
};

// The browser step: "xdg-open" with the URL, on the blocking pool.
async::Task<void> open_browser(std::string url, OutcomeSender sender) {
  BrowserReport report(std::move(sender));
  json::Object arguments;
  arguments["target"] = url;
  auto opened = co_await runtime::blocking_in_request(
      [arguments = json::Value(std::move(arguments))] { return opener::open(arguments); });
  report.done(opened ? std::nullopt : std::optional(std::move(opened).error()));
}

async::Task<json::Value> sign_in(std::shared_ptr<OpenUrlEvents> events, std::string url,
                                 std::string scheme) {
  auto permit = Permit::take();
  if (!permit) co_return err({Error::Kind::in_progress, {}});

  auto [sender, outcomes] = async::queue::unbounded<Outcome>();
  auto slot = std::make_shared<Slot>();
  slot->sender.emplace(sender);
  slot->scheme = std::move(scheme);
  const Listener listener(events,
                          events->listen([weak = std::weak_ptr(slot)](const json::Value& payload) {
                            on_open_url(weak, payload);
                          }));

  // Once started, the browser step runs to its end; its outcome is ignored after a callback.
  async::spawn(open_browser(std::move(url), std::move(sender))).detach();

  // One queue carries both outcomes, so that a callback that comes as the browser step ends is
  // never lost. After a successful browser step the wait has no time limit.
  while (true) {
    auto outcome = co_await outcomes.recv();
    if (!outcome) co_return err(Error::failed("channel closed"));
    if (auto* callback = std::get_if<Callback>(&*outcome)) co_return ok(std::move(callback->url));
    if (std::holds_alternative<BrowserFailed>(*outcome)) {
      co_return err(Error::failed("browser task failed"));
    }
    if (auto& error = std::get<BrowserDone>(*outcome).error) co_return err(Error::failed(*error));
  }
}

// "web-authentication:start": checks the arguments, then signs in on the host's events.
async::Task<runtime::CommandResult> start_sign_in(std::shared_ptr<PluginEvents> shared,
                                                  json::Value arguments) {
  const auto* object = arguments.if_object();
  const auto* url = object != nullptr ? object->if_contains("url") : nullptr;
  const auto* scheme = object != nullptr ? object->if_contains("callbackScheme") : nullptr;
  const auto* ephemeral = object != nullptr ? object->if_contains("ephemeral") : nullptr;
  if (url == nullptr || !url->is_string() || scheme == nullptr || !scheme->is_string() ||
      (ephemeral != nullptr && !ephemeral->is_bool())) {
    co_return err(Error::failed(std::string(arguments_reason)));
  }
  if (auto reason = validate(url->get_string(), scheme->get_string())) {
    co_return err(Error::failed(*std::move(reason)));
  }
  std::shared_ptr<OpenUrlEvents> events;
  {
    std::lock_guard lock(shared->mutex);
    events = shared->events;
  }
  if (!events) co_return err(Error::failed("the native host is not running"));
  co_return co_await sign_in(std::move(events), std::string(url->get_string()),
                             std::string(scheme->get_string()));
}

}  // namespace

std::optional<std::string> validate(std::string_view url, std::string_view callback_scheme) {
  const auto parsed = platform::http::Url::parse(url);
  if (!parsed) return "invalid authorization URL: " + parsed.error().text();
  std::string_view prefix;
  if (parsed->scheme() == "https") {
    prefix = "https://";
  } else if (parsed->scheme() == "http" && is_loopback_host(*parsed)) {
    prefix = "http://";
  } else {
    return std::string(url_rule);
  }
  if (parsed->host().empty() || url.size() < prefix.size() ||
      platform::text::ascii_lower(url.substr(0, prefix.size())) != prefix ||
      has_blank_or_control(url)) {
    return std::string(url_rule);
  }
  if (!is_scheme(callback_scheme)) return std::string(scheme_rule);
  return std::nullopt;
}

WebAuthenticationPlugin::WebAuthenticationPlugin(std::shared_ptr<OpenUrlEvents> events) {
  shared_->events = std::move(events);
}

std::expected<void, std::string> WebAuthenticationPlugin::initialize(plugin::InitContext& context) {
  std::lock_guard lock(shared_->mutex);
  if (!shared_->events) shared_->events = std::make_shared<EmitterEvents>(context.event_emitter());
  return {};
}

void WebAuthenticationPlugin::teardown() {
  std::lock_guard lock(shared_->mutex);
  shared_->events.reset();
}

std::vector<plugin::AsyncCommandDescriptor> WebAuthenticationPlugin::async_commands() const {
  auto start = [shared = shared_](json::Value arguments) {
    return start_sign_in(shared, std::move(arguments));
  };
  return {plugin::async_command("web-authentication:start", "web-authentication:allow-start",
                                std::move(start))};
}

std::vector<capability::PermissionDescriptor> WebAuthenticationPlugin::permissions() const {
  return {plugin::permission("web-authentication:allow-start",
                             "Allows starting sign-in through the system browser",
                             {"web-authentication:start"}, {})};
}

}  // namespace ravu::plugins::web_authentication
