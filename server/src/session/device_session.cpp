/*
 * Keeps one sign-in both in a watch channel and on disk. `open` loads the file into the channel;
 * afterwards `set` and `replace` both go through `change`, which holds one lock while it compares,
 * writes the files, raises the generation and publishes. `current` reads the channel without that
 * lock, so a new session shows there only once its file is stored.
 */
#include "server/src/session/device_session.hpp"

#include <chrono>
#include <system_error>

#include "platform/src/files.hpp"
#include "platform/src/http/client/client.hpp"

namespace zarno::server {

namespace {

using namespace std::chrono_literals;

http::client::ClientSettings token_client_settings() {
  http::client::ClientSettings settings;
  settings.options.connect_timeout = 5s;
  settings.options.total_timeout = 30s;
  return settings;
}

}  // namespace

Result<void> remove_if_present(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::remove(path, error);
  if (error) return fail(os_error(error.value()));
  return {};
}

DeviceSession::DeviceSession(Opened, std::filesystem::path path, std::optional<Session> session)
    : path_(std::move(path)),
      client_(std::make_unique<http::client::Client>(token_client_settings())),
      sessions_(async::watch::channel(std::move(session)).first) {}

DeviceSession::~DeviceSession() = default;

Result<std::shared_ptr<DeviceSession>> DeviceSession::open(std::filesystem::path path) {
  std::optional<Session> session;
  auto text = files::read(path);
  if (text) {
    // Text that does not parse leaves `session` empty, so a damaged file opens as signed out
    // instead of failing.
    if (auto read = json::read<Session>(*text)) session = *std::move(read);
  } else if (!text.error().is(std::errc::no_such_file_or_directory)) {
    return fail(text.error().context("read the stored sign-in"));
  }
  return std::make_shared<DeviceSession>(Opened{}, std::move(path), std::move(session));
}

std::optional<Session> DeviceSession::current() const { return *sessions_.borrow(); }

async::watch::Receiver<std::optional<Session>> DeviceSession::subscribe() const {
  return sessions_.subscribe();
}

Result<void> DeviceSession::set(std::optional<Session> session) {
  return change(std::move(session), nullptr);
}

Result<void> DeviceSession::replace(std::optional<Session> session, const Session& expected) {
  return change(std::move(session), &expected);
}

Result<void> DeviceSession::change(std::optional<Session> session, const Session* expected) {
  std::lock_guard hold(changing_);
  const bool held = sessions_.borrow()->has_value();
  if (expected && *sessions_.borrow() != *expected) return {};
  TRY(persist(session, held));
  // Counted before the empty value is published, so a subscriber woken by the ending already reads
  // the new generation. Swapping one session for another leaves the count alone.
  if (held && !session) generation_.fetch_add(1);
  sessions_.send(std::move(session));
  return {};
}

Result<void> DeviceSession::persist(const std::optional<Session>& session, bool held) {
  if (session) {
    TRY(context(files::write_atomic(path_, json::write(*session), {.mode = 0600}),
                "store the sign-in"));
    return context(remove_if_present(marker()), "clear the signed-out marker");
  }
  // The marker comes before the removal: if it cannot be made, the sign-in file is still in place.
  // Ending when nothing is held makes no marker.
  if (held) TRY(context(files::make_private_file(marker()), "mark the session ended"));
  return context(remove_if_present(path_), "forget the sign-in");
}

std::filesystem::path DeviceSession::marker() const {
  return std::filesystem::path(path_).replace_filename("signed-out");
}

bool DeviceSession::signed_out() const {
  std::error_code error;
  // Looks at the entry itself without following links, so a dangling symlink still counts as the
  // marker.
  return std::filesystem::exists(std::filesystem::symlink_status(marker(), error));
}

}  // namespace zarno::server
