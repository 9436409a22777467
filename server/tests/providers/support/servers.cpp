/*
 * Starts a helper script as child processes that play SMTP, IMAP and JMAP servers, and reads back
 * what they recorded. Each server class picks a port, launches its Process with that port among
 * the arguments and waits until the port accepts a connection, so a constructed value can be used
 * at once. Records and logs lie in a temporary folder that the object owns; it is declared first
 * and the process last, so the process ends before its folder goes. Certificates are made once per
 * process, and ports are reserved across processes through lock files.
 */
#include "server/tests/providers/support/servers.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <format>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/src/async/runtime.hpp"
#include "platform/src/files.hpp"
#include "platform/tests/support/child.hpp"
#include "platform/tests/support/results.hpp"
#include "server/src/provider/jmap/session.hpp"

namespace zarno::server::provider::testing {
namespace {

// Found beside this source through __FILE__, so the source tree must still be where it was
// compiled when the tests run.
std::filesystem::path script() {
  return std::filesystem::path(__FILE__).parent_path() / "mail_servers.py";
}

// What the command wrote on its standard output and error; a failure to run it or an exit status
// other than 0 throws.
std::string run_command(const std::vector<std::string>& command) {
  auto ran = platform::run_collecting(command, {}, {1, 2});
  if (!ran) throw std::runtime_error(ran.error().full());
  if (ran->status != 0) throw std::runtime_error("failed: " + command.front() + "\n" + ran->output);
  return ran->output;
}

// The certificate is self-signed, valid for two days and, through -nodes, has a key without a
// passphrase. Clients match the subjectAltName against the host name they connect to.
Certificate make_certificate(const std::filesystem::path& dir, const std::string& name) {
  Certificate made{dir / (name + ".pem"), dir / (name + ".key")};
  run_command({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
               made.key.string(), "-out", made.cert.string(), "-days", "2", "-subj",
               "/CN=localhost", "-addext", "subjectAltName=DNS:localhost"});
  // openssl leaves the key readable by its owner alone. These bits replace that with 0644, because
  // a server may run as another user, as Cyrus does, and must still read it.
  std::filesystem::permissions(
      made.key, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                    std::filesystem::perms::group_read | std::filesystem::perms::others_read);
  return made;
}

// The process id in the name keeps test processes that run side by side from overwriting each
// other's certificates. The mode is set explicitly because the umask limits what
// create_directories gives, and a server under another user has to enter the folder.
const std::filesystem::path& certificate_dir() {
  static const std::filesystem::path dir = [] {
    auto made = std::filesystem::temp_directory_path() /
                std::format("provider-certificates-{}", ::getpid());
    std::filesystem::create_directories(made);
    std::filesystem::permissions(made, std::filesystem::perms::all);
    return made;
  }();
  return dir;
}

// Tries every 50 ms for up to 60 seconds. The try that succeeds is a real connection, which the
// server sees before the test's first one. Each try takes a new socket, because the state of one
// after a failed connect is unspecified.
void wait_for_port(std::uint16_t port, std::string_view what) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    if (up) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  throw std::runtime_error(std::format("{} did not start on port {}", what, port));
}

// Directory iteration has no set order, so the paths are sorted first. No match gives an empty
// list and not an error, which is how a server that has recorded nothing reads.
std::vector<std::string> files_in(const std::filesystem::path& dir, std::string_view prefix) {
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().filename().string().starts_with(prefix)) paths.push_back(entry.path());
  }
  std::ranges::sort(paths);
  std::vector<std::string> texts;
  texts.reserve(paths.size());
  for (const auto& path : paths) texts.push_back(must(platform::files::read(path)));
  return texts;
}

}  // namespace

const Certificate& trusted_certificate() {
  // Setting SSL_CERT_FILE makes this certificate the default roots file for the whole process.
  // That has to happen before a client loads its default roots.
  static const Certificate made = [] {
    auto certificate = make_certificate(certificate_dir(), "trusted");
    ::setenv("SSL_CERT_FILE", certificate.cert.c_str(), 1);
    return certificate;
  }();
  return made;
}

const Certificate& untrusted_certificate() {
  static const Certificate made = make_certificate(certificate_dir(), "untrusted");
  return made;
}

Process::Process(std::vector<std::string> arguments, const std::filesystem::path& log) {
  auto started = platform::Child::start(
      arguments, {.streams = {{.child = 1, .file = log}, {.child = 2, .ours = 1}}, .group = true});
  if (!started) throw std::runtime_error(started.error().full());
  child_ = std::move(*started);
}

// The child's own end then kills what the leader left running in its group.
Process::~Process() {
  // The wait matters to the owning objects: their temporary folder is destroyed next, and the
  // server must have stopped using it by then.
  child_->signal(SIGTERM);
  child_->wait();
}

namespace {

// The ports that the system gives to outgoing connections; a test's server is never put there,
// where a client's connection could hold its port when it starts.
std::pair<unsigned, unsigned> outgoing_ports() {
  // These are the usual Linux defaults. If the file cannot be opened, the reads leave both values
  // as they are.
  unsigned low = 32768;
  unsigned high = 60999;
  std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low >> high;
  return {low, high};
}

// The bind fails while another socket listens on the port. SO_REUSEADDR lets it succeed when an
// earlier server has left just closed connections in TIME_WAIT. The socket is closed again, so the
// answer holds for this moment alone and the caller's lock has to cover the time after it.
bool nothing_listens_on(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return bound;
}

// Where the lock files of the ports are, shared by every test process of the machine.
std::filesystem::path port_locks() {
  const auto dir = std::filesystem::temp_directory_path() / "zarno-test-ports";
  std::error_code ignored;
  // create_directory returns true just for the process that made the folder, which as its owner
  // may change the mode. The sticky bit keeps users from deleting each other's lock files. An
  // error passed over here shows later, when a lock file cannot be opened.
  if (std::filesystem::create_directory(dir, ignored)) {
    std::filesystem::permissions(
        dir, std::filesystem::perms::all | std::filesystem::perms::sticky_bit, ignored);
  }
  return dir;
}

}  // namespace

// Servers bind their ports after this gives them, so a port merely free at the moment could be
// taken by another test's server in between, which would then answer in its place. Each port is
// therefore held with a lock on a file of its own, shared by every test process of the machine,
// until this process ends; the ports come from below the outgoing connections' range.
std::uint16_t free_port() {
  static std::mutex mutex;
  // The descriptors stay open on purpose: closing one would give up the lock on its port.
  static std::vector<int> held;
  static unsigned next = 0;
  const std::scoped_lock lock(mutex);
  const auto dir = port_locks();
  const auto [outgoing_low, outgoing_high] = outgoing_ports();
  // With an outgoing range of 32768 to 60999, first is 10000 and count 22768, which gives the
  // ports 10000 to 32767. If the range starts at 12000 or lower, the ports above it are used, up
  // to 65535. If it also ends at 65535, count is 0, the loop does not run and the function throws.
  const bool below = outgoing_low > 12000;
  const unsigned first = below ? 10000 : outgoing_high + 1;
  const unsigned count = below ? outgoing_low - first : 65536 - first;
  // Seeding from the process id lets processes that run together begin at different places.
  // Process 1234 gets 9772046, which modulo 22768 is 4574, so it tries port 14574 first. Later
  // calls go on from where the last one stopped.
  if (next == 0) next = static_cast<unsigned>(::getpid()) * 7919;
  for (unsigned tried = 0; tried < count; ++tried) {
    const auto port = static_cast<std::uint16_t>(first + next++ % count);
    const auto path = dir / std::to_string(port);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) continue;
    // The lock comes first, so two processes do not probe one port together. A flock lock belongs
    // to the open file, so a second open in this same process is refused as well. O_CLOEXEC keeps
    // a started server from inheriting the descriptor and holding the lock after this process
    // ends.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && nothing_listens_on(port)) {
      held.push_back(fd);
      return port;
    }
    ::close(fd);
  }
  throw std::runtime_error("no test port is free in " + dir.string());
}

namespace {

// The port of SMTP over implicit TLS, held like the others with its lock, which this waits for.
std::uint16_t implicit_tls_port() {
  static std::once_flag taken;
  constexpr std::uint16_t kPort = 465;
  // An exception leaves the flag unset, so a later call tries again. After success `fd` stays
  // open, since closing it would release the lock.
  std::call_once(taken, [] {
    const auto path = port_locks() / std::to_string(kPort);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
      throw std::runtime_error("cannot lock " + path.string());
    }
  });
  return kPort;
}

}  // namespace

std::string helper(const std::vector<std::string>& arguments) {
  std::vector<std::string> command{"python3", script().string()};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return run_command(command);
}

namespace {

// The word after the script's path picks the kind of server. Relay and stalling return early:
// neither is given a certificate, and stalling gets no folder either, so it has nowhere to record
// messages or logins. A last word marks plain or implicit TLS; without one the server uses
// STARTTLS.
std::vector<std::string> submission_arguments(SubmissionServer::Mode mode,
                                              const std::filesystem::path& dir, std::uint16_t port,
                                              const Certificate& certificate) {
  std::vector<std::string> arguments{"python3", script().string()};
  if (mode == SubmissionServer::Mode::relay) {
    arguments.insert(arguments.end(), {"relay", std::to_string(port), dir.string()});
    return arguments;
  }
  if (mode == SubmissionServer::Mode::stalling) {
    arguments.insert(arguments.end(), {"stall", std::to_string(port)});
    return arguments;
  }
  arguments.insert(arguments.end(), {"smtp", std::to_string(port), dir.string(),
                                     certificate.cert.string(), certificate.key.string()});
  if (mode == SubmissionServer::Mode::plain) arguments.push_back("plain");
  if (mode == SubmissionServer::Mode::implicit_tls) arguments.push_back("implicit");
  return arguments;
}

}  // namespace

SubmissionServer::SubmissionServer(Mode mode, const Certificate& certificate)
    : port_(mode == Mode::implicit_tls ? implicit_tls_port() : free_port()),
      process_(submission_arguments(mode, dir_.path(), port_, certificate), dir_ / "log.txt") {
  wait_for_port(port_, "the SMTP server");
}

std::vector<std::string> SubmissionServer::messages() const {
  return files_in(dir_.path(), "message-");
}

std::size_t SubmissionServer::received() const {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    if (entry.path().filename().string().starts_with("message-")) ++count;
  }
  return count;
}

std::vector<std::string> SubmissionServer::logins() const {
  std::vector<std::string> names;
  for (const auto& text : files_in(dir_.path(), "logins")) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) names.push_back(line);
  }
  return names;
}

// The temporary stream closes at the end of the statement, so the count is in the file when the
// call returns. Another call replaces it.
void SubmissionServer::lose_replies(int count) const { std::ofstream(dir_ / "lose") << count; }

namespace {

std::vector<std::string> cyrus_arguments(const std::filesystem::path& dir, std::uint16_t imaps,
                                         std::uint16_t http, std::uint16_t relay,
                                         const std::vector<std::string>& users) {
  // Cyrus runs as its own user, which must reach its folder.
  std::filesystem::permissions(dir, std::filesystem::perms::all);
  const auto& certificate = trusted_certificate();
  std::vector<std::string> arguments{"python3",
                                     script().string(),
                                     "cyrus",
                                     (dir / "cyrus").string(),
                                     certificate.cert.string(),
                                     certificate.key.string(),
                                     std::to_string(imaps),
                                     std::to_string(http),
                                     std::to_string(relay)};
  arguments.insert(arguments.end(), users.begin(), users.end());
  return arguments;
}

}  // namespace

// The relay comes up first because its port goes into Cyrus's arguments. Being declared earlier,
// it also outlives the Cyrus process.
Cyrus::Cyrus(std::vector<std::string> users)
    : relay_(SubmissionServer::Mode::relay),
      imaps_port_(free_port()),
      http_port_(free_port()),
      process_(cyrus_arguments(dir_.path(), imaps_port_, http_port_, relay_.port(), users),
               dir_ / "cyrus.log") {
  wait_for_port(imaps_port_, "Cyrus IMAP");
  wait_for_port(http_port_, "Cyrus HTTP");
  std::vector<std::string> create{"create-user"};
  create.insert(create.end(), users.begin(), users.end());
  // "admin" creates all users in one run of the script; the mailboxes then take one run each, as
  // the user who owns them. Two users make 1 + 8 runs.
  imap("admin", create[0], {create.begin() + 1, create.end()});
  for (const auto& user : users) {
    for (const auto* special : {"Archive", "Drafts", "Sent", "Trash"}) {
      // For Sent this passes "Sent" and "\Sent", the mailbox name and its special-use attribute.
      imap(user, "create", {special, std::string("\\") + special});
    }
  }
}

std::string Cyrus::imap(const std::string& user, const std::string& operation,
                        const std::vector<std::string>& arguments) const {
  std::vector<std::string> all{"imap", std::to_string(imaps_port_),
                               trusted_certificate().cert.string(), user, operation};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return helper(all);
}

// Ids a and b become two messages in one file, with the line --next-- between them and none after
// the last, so one run of the script appends both. append_raw writes the same append.eml, so
// appends on one Cyrus must not overlap.
void Cyrus::append(const std::string& user, const std::string& mailbox,
                   const std::vector<std::string>& message_ids, const std::string& flags) const {
  std::string messages;
  for (const auto& id : message_ids) {
    if (!messages.empty()) messages += "\n--next--\n";
    messages += std::format(
        "From: sender@example.test\r\nTo: {}\r\nSubject: about {}\r\nMessage-ID: <{}>\r\n"
        "Date: Mon, 28 Dec 2026 10:00:00 +0000\r\n\r\nBody of {}.\r\n",
        user, id, id, id);
  }
  const auto path = dir_ / "append.eml";
  std::ofstream(path, std::ios::binary) << messages;
  imap(user, "append", {mailbox, path.string(), flags});
}

void Cyrus::append_raw(const std::string& user, const std::string& mailbox,
                       const std::string& raw) const {
  const auto path = dir_ / "append.eml";
  std::ofstream(path, std::ios::binary) << raw;
  imap(user, "append", {mailbox, path.string()});
}

AccountRecord Cyrus::imap_account(const std::string& user) const {
  return AccountRecord{.name = "Work",
                       .provider = ProviderKind::imap,
                       .email = user,
                       .password = std::string(kPassword),
                       .host = "localhost",
                       .port = imaps_port_};
}

// Keeps a reference to the Cyrus, which must outlive the tap. The tap presents the trusted
// certificate itself, so a client that connects to localhost accepts it.
ImapTap::ImapTap(const Cyrus& cyrus, bool without_move)
    : cyrus_(cyrus),
      port_(free_port()),
      process_(
          [&] {
            std::vector<std::string> arguments{"python3",
                                               script().string(),
                                               "tap",
                                               std::to_string(port_),
                                               std::to_string(cyrus.imaps_port()),
                                               (dir_ / "lines.txt").string(),
                                               trusted_certificate().cert.string(),
                                               trusted_certificate().key.string()};
            if (without_move) arguments.push_back("no-move");
            return arguments;
          }(),
          dir_ / "tap.log") {
  wait_for_port(port_, "the IMAP tap");
}

AccountRecord ImapTap::account(const std::string& user) const {
  auto account = cyrus_.imap_account(user);
  account.port = port_;
  return account;
}

std::vector<std::string> ImapTap::client_lines() const {
  std::vector<std::string> lines;
  for (const auto& text : files_in(dir_.path(), "lines")) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  return lines;
}

ScriptedImap::ScriptedImap(const std::string& scenario)
    : port_(free_port()),
      process_({"python3", script().string(), "scripted", std::to_string(port_),
                trusted_certificate().cert.string(), trusted_certificate().key.string(), scenario},
               dir_ / "server.log") {
  wait_for_port(port_, "the scripted IMAP server");
}

AccountRecord ScriptedImap::account() const {
  return AccountRecord{.name = "Work",
                       .provider = ProviderKind::imap,
                       .email = "alice@example.test",
                       .password = std::string(kPassword),
                       .host = "localhost",
                       .port = port_};
}

JmapProxy::JmapProxy(const Cyrus& cyrus, const std::string& user, bool drop_email_set)
    : user_(user),
      port_(free_port()),
      process_({"python3", script().string(), "proxy", std::to_string(port_),
                std::format("127.0.0.1:{}", cyrus.http_port()), user,
                drop_email_set ? "drop-set" : "pass"},
               dir_ / "proxy.log") {
  wait_for_port(port_, "the JMAP proxy");
}

AccountRecord JmapProxy::account() const {
  return AccountRecord{.name = "Home",
                       .provider = ProviderKind::jmap,
                       .email = user_,
                       .password = std::string(kPassword),
                       .session_url = std::format("http://127.0.0.1:{}/jmap/", port_)};
}

}  // namespace zarno::server::provider::testing

namespace zarno::server::provider::testing {

// Runs the query on a runtime of its own and blocks until the answer is there, so an ordinary test
// function can call it.
std::string JmapProxy::email_id(const std::string& message_id) const {
  async::Runtime runtime({.name = "jmap-query", .threads = 1});
  // The lambda captures nothing and takes copies as parameters: parameters live in the coroutine's
  // frame, while captures would live in the lambda object.
  return runtime.block_on([](AccountRecord account, std::string id) -> async::Task<std::string> {
    auto client = jmap::operation_client();
    const auto connection = must(co_await jmap::connect(client, std::move(account)));
    json::Object filter;
    // JMAP's header filter takes a header name and a text to find in it. The angle brackets keep
    // an id from matching inside a longer one.
    filter["header"] = json::Array{json::Value("Message-ID"), json::Value("<" + id + ">")};
    json::Object arguments;
    arguments["accountId"] = json::String(connection.account_id);
    arguments["filter"] = std::move(filter);
    const auto found =
        must(co_await jmap::call_value(client, connection.session.api_url, connection.authorization,
                                       "Email/query", json::Value(std::move(arguments))));
    co_return std::string(found.at("ids").as_array().at(0).as_string());
  }(account(), message_id));
}

}  // namespace zarno::server::provider::testing
