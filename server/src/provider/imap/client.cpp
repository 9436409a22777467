/*
 * Opens a TLS connection to an IMAP server, sends tagged commands over it and turns the answers
 * into plain values. Received bytes collect in one buffer; lines and literals are cut from it,
 * lexed into tokens and gathered into whole responses. A command writes its line, then reads
 * responses until its own tag comes back, passing untagged ones to a callback that picks out what
 * the public call returns. All of this shares one state object, whose broken flag stops further
 * use after the stream fails or loses its place. Opening comes first, then the greeting, then
 * login and the other commands.
 */
#include "server/src/provider/imap/client.hpp"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <format>
#include <utility>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/src/text.hpp"

namespace zarno::server::provider::imap {
namespace {

// A literal longer than the largest message the service stores (one that reaches it whole in a
// request body of 64 MiB), or a line longer than this, is taken for a broken server, not for mail.
constexpr std::uint64_t kLiteralLimit = std::uint64_t{64} << 20;
// Checked in read_line while the buffer holds no CRLF, so a peer that never ends its line can make
// the buffer grow to little more than 16 MiB.
constexpr std::size_t kLineLimit = std::size_t{16} << 20;
// One response holds at most two of the largest literals with their lines, at most this many
// tokens, and lists nested no deeper than this: what a mail server sends about one message.
constexpr std::uint64_t kResponseLimit = 2 * kLiteralLimit + kLineLimit;
// Counted apart from bytes because a token costs far more memory than its text: a 16 MiB line of
// single parentheses would otherwise become 16 million Token objects.
constexpr std::size_t kTokenLimit = std::size_t{1} << 21;
// Nesting is tracked with a counter, not by recursion, and the counter runs on through the
// literals of a response.
constexpr int kDepthLimit = 256;

// IMAP keywords are matched without regard to ASCII letter case; the size test spares the two
// lowered copies when the lengths already differ.
bool same_word(std::string_view a, std::string_view b) {
  return a.size() == b.size() && platform::text::ascii_lower(a) == platform::text::ascii_lower(b);
}

Error transport(std::string text) { return Error(ImapError::transport, std::move(text)); }

// Takes the earliest entry of OpenSSL's per-thread error queue, usually the root cause, then
// clears the rest so that they can't be blamed on a later call.
std::string tls_error_text() {
  const unsigned long code = ERR_get_error();
  if (code == 0) return "TLS failure";
  char buffer[256];
  ERR_error_string_n(code, buffer, sizeof buffer);
  ERR_clear_error();
  return buffer;
}

struct SslCtxFree {
  void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};
struct SslFree {
  void operator()(SSL* ssl) const { SSL_free(ssl); }
};

// One lexical token of a response. Literals and quoted strings are both strings; NIL is an atom.
struct Token {
  // The kind is what separates structure from data: a quoted ")" is a string with that text, while
  // a bare one is a close with empty text. Code that walks lists must test the kind, not the text.
  enum class Kind { atom, string, open, close };
  Kind kind;
  std::string text;
};

// One whole response: its tokens (literals in place) and its first line, for error texts.
struct Response {
  std::vector<Token> tokens;
  std::string line;

  bool untagged() const { return !tokens.empty() && tokens[0].text == "*"; }
  // True when the token at `at` exists and is an atom equal to `word` in any letter case. The
  // bounds test is built in, so callers may probe short responses; a quoted "OK" does not match.
  bool is(std::size_t at, std::string_view word) const {
    return tokens.size() > at && tokens[at].kind == Token::Kind::atom &&
           same_word(tokens[at].text, word);
  }
};

// The whole text must be a decimal number that fits 32 bits: "4294967295" is accepted, while
// "4294967296", "12a", "-1" and an empty text all give none.
std::optional<std::uint32_t> parse_u32(std::string_view text) {
  std::uint32_t value = 0;
  const auto* end = text.data() + text.size();
  auto [ptr, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return value;
}

// The code of "[CODE rest]", with its rest.
std::optional<std::pair<std::string_view, std::string_view>> response_code(std::string_view atom) {
  if (atom.size() < 2 || atom.front() != '[' || atom.back() != ']') return std::nullopt;
  atom = atom.substr(1, atom.size() - 2);
  const auto space = atom.find(' ');
  if (space == std::string_view::npos) return std::pair{atom, std::string_view()};
  return std::pair{atom.substr(0, space), atom.substr(space + 1)};
}

// The size of the literal announced by "{N}" (or "{N+}") when that is all that is left of the
// line; anything else is not a literal.
std::optional<std::uint64_t> literal_size(std::string_view rest) {
  if (rest.size() < 3 || rest.front() != '{' || rest.back() != '}') return std::nullopt;
  std::string_view digits = rest.substr(1, rest.size() - 2);
  if (digits.ends_with('+')) digits.remove_suffix(1);
  std::uint64_t size = 0;
  const auto* end = digits.data() + digits.size();
  auto [ptr, error] = std::from_chars(digits.data(), end, size);
  if (digits.empty() || error != std::errc() || ptr != end) return std::nullopt;
  return size;
}

// Splits at spaces and strips parentheses from the ends of each word, so "(\Deleted \Seen \*)"
// gives "\Deleted", "\Seen" and "\*". Doubled spaces and a bare "()" add nothing.
std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view part = text.substr(start, end - start);
    start = end + 1;
    while (!part.empty() && (part.front() == '(')) part.remove_prefix(1);
    while (!part.empty() && (part.back() == ')')) part.remove_suffix(1);
    if (!part.empty()) words.emplace_back(part);
  }
  return words;
}

}  // namespace

Result<std::string> quoted_string(std::string_view value) {
  // A line break would end the command early and the server would read the remainder as another
  // command, and the quoted form has no escape for one.
  if (value.find_first_of("\r\n") != std::string_view::npos) {
    return fail(Error(ImapError::refused, "IMAP string must not contain CR or LF"));
  }
  std::string out = "\"";
  for (char c : value) {
    // The value a"b\c goes out as "a\"b\\c", outer quotes included; lex undoes the same escapes
    // when reading.
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// The bytes in `buffer` may already belong to later lines or responses, so each reader removes
// exactly what it consumed and leaves the remainder for the next.
struct Connection::State {
  std::string host;
  // Negative until a socket is connected. The state owns the descriptor from then on, so early
  // returns in open need no close of their own.
  int fd = -1;
  std::unique_ptr<SSL_CTX, SslCtxFree> ctx;
  std::unique_ptr<SSL, SslFree> ssl;
  std::string buffer;  // Read but not yet used.
  // Never reset once set. After it, command and read_response fail at once, because what is left
  // in the stream can't be matched to a new command.
  bool broken = false;
  // Tags run Z1, Z2, Z3 and so on, so a completion can be told from that of an earlier command.
  unsigned next_tag = 1;

  // The TLS object goes first because it still refers to the descriptor. SSL_set_fd does not hand
  // over ownership, so freeing it leaves the socket open and the close here is needed.
  ~State() {
    ssl.reset();
    if (fd >= 0) ::close(fd);
  }

  // Turns a failed SSL_read or SSL_write into an error text and marks the connection broken. It
  // must run directly after the failing call, since SSL_get_error depends on that call's result,
  // the thread's error queue and errno.
  Error silent_or_broken(int result) {
    broken = true;
    // With the socket time-outs set in connect_tcp, a silent peer shows up here as a want-read, a
    // want-write or EAGAIN, not as a hard failure.
    const int code = SSL_get_error(ssl.get(), result);
    // A socket time-out reaches the TLS layer as a read or write to be retried.
    if (code == SSL_ERROR_WANT_READ || code == SSL_ERROR_WANT_WRITE ||
        (code == SSL_ERROR_SYSCALL && (errno == EAGAIN || errno == EWOULDBLOCK))) {
      return transport(
          std::format("IMAP server {} was silent for {} seconds", host, kSilenceSeconds));
    }
    if (code == SSL_ERROR_ZERO_RETURN || (code == SSL_ERROR_SYSCALL && result == 0)) {
      return transport(std::format("IMAP server {} closed the connection", host));
    }
    return transport(std::format("IMAP connection to {} failed: {}", host, tls_error_text()));
  }

  // Reads more bytes into the buffer; false at the end of the stream.
  Result<bool> fill() {
    char chunk[16384];
    // SSL_get_error looks at the thread's error queue too, so a stale entry from an earlier
    // operation would make this read look failed.
    ERR_clear_error();
    const int got = SSL_read(ssl.get(), chunk, sizeof chunk);
    if (got > 0) {
      buffer.append(chunk, static_cast<std::size_t>(got));
      return true;
    }
    const int code = SSL_get_error(ssl.get(), got);
    // An orderly end is reported as false instead of an error, so that each caller can say what
    // was cut short; the connection is broken all the same.
    if (code == SSL_ERROR_ZERO_RETURN || (code == SSL_ERROR_SYSCALL && got == 0 && errno == 0)) {
      broken = true;
      return false;
    }
    return fail(silent_or_broken(got));
  }

  // One line without its CRLF, or none at the end of the stream.
  Result<std::optional<std::string>> read_line() {
    std::size_t searched = 0;
    for (;;) {
      const auto end = buffer.find("\r\n", searched);
      if (end != std::string::npos) {
        std::string line = buffer.substr(0, end);
        buffer.erase(0, end + 2);
        return line;
      }
      if (buffer.size() > kLineLimit) {
        broken = true;
        return fail(transport(std::format("IMAP server {} sent an overlong line", host)));
      }
      // Resumes at the last byte already searched, not after it: a CR may end one read and its LF
      // begin the next. Starting over from zero would scan a long line again on each read.
      searched = buffer.empty() ? 0 : buffer.size() - 1;
      if (!TRY(fill())) return std::nullopt;
    }
  }

  // Takes exactly `count` bytes with no regard to line breaks, as a literal may contain CRLF. A
  // count of zero returns an empty string without reading; lex has already held larger counts to
  // kLiteralLimit.
  Result<std::string> read_bytes(std::uint64_t count) {
    while (buffer.size() < count) {
      if (!TRY(fill())) {
        return fail(transport(std::format("IMAP server {} closed the connection", host)));
      }
    }
    std::string bytes = buffer.substr(0, count);
    buffer.erase(0, count);
    return bytes;
  }

  // One response with its literals, or none when the stream ends before it begins.
  Result<std::optional<Response>> read_response() {
    if (broken) return fail(transport(std::format("IMAP connection to {} is closed", host)));
    auto first = TRY(read_line());
    if (!first) return std::nullopt;
    Response response;
    // Kept apart because `line` is replaced after each literal, while command quotes the first
    // line in its failure text.
    response.line = *first;
    std::string line = std::move(*first);
    std::uint64_t size = 0;
    // Lives outside the loop because a list can open before a literal and close in the line after
    // it.
    int depth = 0;
    for (;;) {
      size += line.size();
      auto literal = TRY(lex(line, response.tokens, depth));
      if (!literal) return response;
      size += *literal;
      // Tested after adding the announced size but before reading it, so a literal that would pass
      // the limit is never buffered. The limit comes to 2 * 64 + 16 = 144 MiB.
      if (size > kResponseLimit) return fail(unbounded("an oversized response"));
      response.tokens.push_back({Token::Kind::string, TRY(read_bytes(*literal))});
      auto next = TRY(read_line());
      if (!next) return fail(transport(std::format("IMAP server {} closed the connection", host)));
      line = std::move(*next);
    }
  }

  // A response past the bounds of what a server says about mail: the connection is given up.
  Error unbounded(std::string_view what) {
    broken = true;
    return transport(std::format("IMAP server {} sent {}", host, what));
  }

  // Adds the tokens of one line, its lists opening from `depth`; gives the size of the literal
  // that ends it, if one does.
  Result<std::optional<std::uint64_t>> lex(std::string_view line, std::vector<Token>& tokens,
                                           int& depth) {
    std::size_t i = 0;
    while (i < line.size()) {
      const char c = line[i];
      if (tokens.size() >= kTokenLimit) return fail(unbounded("an oversized response"));
      if (c == ' ') {
        ++i;
      } else if (c == '(') {
        if (++depth > kDepthLimit) return fail(unbounded("lists nested too deep"));
        tokens.push_back({Token::Kind::open, {}});
        ++i;
      } else if (c == ')') {
        // A stray close can't push the depth below zero, but it is still stored as a token.
        if (depth > 0) --depth;
        tokens.push_back({Token::Kind::close, {}});
        ++i;
      } else if (c == '"') {
        std::string text;
        ++i;
        while (i < line.size() && line[i] != '"') {
          // A backslash is dropped and the character after it is taken as it is, so an escaped
          // quote does not end the string.
          if (line[i] == '\\' && i + 1 < line.size()) ++i;
          text += line[i++];
        }
        ++i;
        tokens.push_back({Token::Kind::string, std::move(text)});
      } else if (auto size = literal_size(line.substr(i))) {
        if (*size > kLiteralLimit) {
          broken = true;
          return fail(
              transport(std::format("IMAP server {} announced an oversized literal", host)));
        }
        return *size;
      } else {
        std::string text;
        // Counts square brackets, separately from the list depth. Inside them spaces and
        // parentheses belong to the atom, so "BODY[HEADER.FIELDS (SUBJECT)]" and "[UIDVALIDITY 7]"
        // each stay one token, as uid_fetch and response_code expect.
        int depth = 0;
        while (i < line.size()) {
          const char d = line[i];
          if (depth == 0 && (d == ' ' || d == '(' || d == ')')) break;
          if (d == '[') ++depth;
          if (d == ']' && depth > 0) --depth;
          text += d;
          ++i;
        }
        tokens.push_back({Token::Kind::atom, std::move(text)});
      }
    }
    return std::nullopt;
  }

  // Sends the command under a new tag and reads to its completion, handing every untagged
  // response to `untagged`. NO and BAD fail with the server's text.
  template <class F>
  Result<void> command(std::string_view text, std::string_view shown, F&& untagged) {
    if (broken) return fail(transport(std::format("IMAP connection to {} is closed", host)));
    const std::string tag = std::format("Z{}", next_tag++);
    const std::string line = std::format("{} {}\r\n", tag, text);
    ERR_clear_error();
    const int sent = SSL_write(ssl.get(), line.data(), static_cast<int>(line.size()));
    if (sent <= 0) return fail(silent_or_broken(sent));
    for (;;) {
      auto response = TRY(read_response());
      if (!response) {
        return fail(
            transport(std::format("IMAP server {} closed the connection during {}", host, shown)));
      }
      // An empty line yields no tokens, and the index below needs at least one.
      if (response->tokens.empty()) continue;
      if (response->tokens[0].text == tag) {
        if (response->is(1, "OK")) return {};
        // Drops the tag and its space: "Z3 NO No such mailbox" becomes "NO No such mailbox". The
        // minimum keeps substr from throwing when the line is nothing but the tag.
        const auto rest = response->line.substr(std::min(response->line.size(), tag.size() + 1));
        return fail(Error(ImapError::refused, std::format("IMAP {} failed: {}", shown, rest)));
      }
      if (response->untagged()) {
        untagged(*response);
      } else if (response->tokens[0].text == "+") {
        // No command here has a second part to send, so after a "+" the server would wait for data
        // that never comes, and the completion with it.
        broken = true;
        return fail(transport(std::format("IMAP server {} asked for data during {}", host, shown)));
      }
    }
  }

  Result<void> command(std::string_view text, std::string_view shown) {
    return command(text, shown, [](const Response&) {});
  }

  // The status comes from untagged OK answers such as "* OK [UIDVALIDITY 7] ...", where the
  // bracketed code is the third token. A field stays unset when its code is not sent or its number
  // does not parse. A name with a line break fails before anything is sent.
  Result<MailboxStatus> open_mailbox(std::string_view verb, std::string_view mailbox) {
    const std::string name = TRY(quoted_string(mailbox));
    MailboxStatus status;
    TRY(command(std::format("{} {}", verb, name), verb, [&](const Response& response) {
      if (!response.is(1, "OK") || response.tokens.size() < 3) return;
      const auto code = response_code(response.tokens[2].text);
      if (!code) return;
      if (same_word(code->first, "UIDVALIDITY")) {
        status.uid_validity = parse_u32(code->second);
      } else if (same_word(code->first, "UIDNEXT")) {
        status.uid_next = parse_u32(code->second);
      } else if (same_word(code->first, "PERMANENTFLAGS")) {
        status.permanent_flags = words_of(code->second);
      }
    }));
    return status;
  }
};

// The constructor, moves and destructor are defined here, below State, because destroying the
// unique_ptr needs the complete type, which the header only declares.
Connection::Connection(std::unique_ptr<State> state) : state_(std::move(state)) {}
Connection::Connection(Connection&&) noexcept = default;
Connection& Connection::operator=(Connection&&) noexcept = default;
Connection::~Connection() = default;

namespace {

// A TCP connection to the first address that accepts one within the time-out.
Result<int> connect_tcp(const std::string& host, std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  const int resolved = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (resolved != 0 || found == nullptr) {
    return fail(transport("could not resolve to any address"));
  }
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, &::freeaddrinfo);
  Error last = transport("could not resolve to any address");
  for (addrinfo* at = found; at != nullptr; at = at->ai_next) {
    const int fd =
        ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, at->ai_protocol);
    if (fd < 0) {
      last = transport(os_error(errno).text());
      continue;
    }
    int result = ::connect(fd, at->ai_addr, at->ai_addrlen);
    if (result != 0 && errno == EINPROGRESS) {
      pollfd wait{fd, POLLOUT, 0};
      result = ::poll(&wait, 1, kSilenceSeconds * 1000);
      if (result == 0) {
        ::close(fd);
        last = transport(std::format("connecting to {} port {} timed out", host, port));
        continue;
      }
      // Writability tells only that the attempt has finished; SO_ERROR holds whether it succeeded.
      int error = 0;
      socklen_t size = sizeof error;
      ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
      if (error != 0) {
        ::close(fd);
        last = transport(os_error(error).text());
        continue;
      }
      result = 0;
    }
    if (result != 0) {
      // The error text is made before the close, which may overwrite errno.
      last = transport(os_error(errno).text());
      ::close(fd);
      continue;
    }
    // Back to blocking mode, as the TLS calls are made without a retry loop. The two time-outs
    // below then limit how long one receive or send may stall.
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    timeval silence{kSilenceSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &silence, sizeof silence);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &silence, sizeof silence);
    return fd;
  }
  return fail(std::move(last));
}

// The in6_addr is large enough for either family; only the return value matters, not the parsed
// address.
bool is_ip_literal(const std::string& host) {
  in6_addr buffer;
  return ::inet_pton(AF_INET, host.c_str(), &buffer) == 1 ||
         ::inet_pton(AF_INET6, host.c_str(), &buffer) == 1;
}

}  // namespace

// Returns after the TLS handshake with the greeting still unread, so read_greeting must run before
// the first command. Until then each failure destroys the state, which frees the TLS objects and
// closes the socket.
Result<Connection> Connection::open(const std::string& host, std::uint16_t port) {
  auto state = std::make_unique<State>();
  state->host = host;
  state->fd = TRY(connect_tcp(host, port));
  state->ctx.reset(SSL_CTX_new(TLS_client_method()));
  if (!state->ctx) return fail(transport(tls_error_text()));
  SSL_CTX_set_default_verify_paths(state->ctx.get());
  // IMAP frames its own data (tagged completions, literal sizes), so a peer that closes without
  // a TLS close alert has simply ended the stream.
  SSL_CTX_set_options(state->ctx.get(), SSL_OP_IGNORE_UNEXPECTED_EOF);
  // With peer verification on, a certificate that fails the check makes SSL_connect itself fail,
  // so no separate test is needed after success.
  SSL_CTX_set_verify(state->ctx.get(), SSL_VERIFY_PEER, nullptr);
  state->ssl.reset(SSL_new(state->ctx.get()));
  if (!state->ssl) return fail(transport(tls_error_text()));
  SSL* ssl = state->ssl.get();
  SSL_set_fd(ssl, state->fd);
  // An address is compared with the certificate's IP entries, a name with its DNS names. Server
  // name indication is defined for host names only, hence it is sent in the second case alone.
  if (is_ip_literal(host)) {
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str());
  } else {
    SSL_set_tlsext_host_name(ssl, host.c_str());
    SSL_set1_host(ssl, host.c_str());
  }
  ERR_clear_error();
  if (SSL_connect(ssl) != 1) {
    // A certificate problem gets its own text, as it says more than the general handshake error;
    // when the result is X509_V_OK the cause lies elsewhere and the error queue is used.
    const long verify = SSL_get_verify_result(ssl);
    if (verify != X509_V_OK) {
      return fail(
          Error(ImapError::transport, std::format("TLS certificate of {} not accepted: {}", host,
                                                  X509_verify_cert_error_string(verify))));
    }
    return fail(transport(std::format("TLS handshake with {} failed: {}", host, tls_error_text())));
  }
  return Connection(std::move(state));
}

// Takes the first response whatever it says. Left unread, it would be picked up by the first
// command as one of its own untagged answers.
Result<void> Connection::read_greeting() {
  auto greeting = TRY(state_->read_response());
  if (!greeting) {
    return fail(transport(std::format("IMAP server {} closed before its greeting", state_->host)));
  }
  return {};
}

// Both values are quoted before anything is sent, so a line break in either fails without touching
// the connection.
Result<void> Connection::login(std::string_view user, std::string_view password) {
  const std::string quoted_user = TRY(quoted_string(user));
  const std::string quoted_password = TRY(quoted_string(password));
  return state_->command(std::format("LOGIN {} {}", quoted_user, quoted_password), "LOGIN");
}

Result<std::vector<std::string>> Connection::capability() {
  std::vector<std::string> found;
  TRY(state_->command("CAPABILITY", "CAPABILITY", [&](const Response& response) {
    if (!response.is(1, "CAPABILITY")) return;
    // Tokens 0 and 1 are the star and the word CAPABILITY; names are kept in the server's letter
    // case.
    for (std::size_t i = 2; i < response.tokens.size(); ++i) {
      found.push_back(response.tokens[i].text);
    }
  }));
  return found;
}

Result<std::vector<ListEntry>> Connection::list() {
  std::vector<ListEntry> entries;
  TRY(state_->command("LIST \"\" *", "LIST", [&](const Response& response) {
    const auto& tokens = response.tokens;
    if (!response.is(1, "LIST") || tokens.size() < 3 || tokens[2].kind != Token::Kind::open) {
      return;
    }
    ListEntry entry;
    std::size_t i = 3;
    for (; i < tokens.size() && tokens[i].kind != Token::Kind::close; ++i) {
      entry.attributes.push_back(tokens[i].text);
    }
    // The close of the attributes, then the delimiter, then the name.
    if (i + 2 >= tokens.size()) return;
    entry.name = tokens[i + 2].text;
    entries.push_back(std::move(entry));
  }));
  return entries;
}

Result<MailboxStatus> Connection::select(std::string_view mailbox) {
  return state_->open_mailbox("SELECT", mailbox);
}

Result<MailboxStatus> Connection::examine(std::string_view mailbox) {
  return state_->open_mailbox("EXAMINE", mailbox);
}

Result<std::vector<std::uint32_t>> Connection::uid_search(std::string_view criteria) {
  std::vector<std::uint32_t> uids;
  TRY(state_->command(std::format("UID SEARCH {}", criteria), "UID SEARCH",
                      [&](const Response& response) {
                        if (!response.is(1, "SEARCH")) return;
                        for (std::size_t i = 2; i < response.tokens.size(); ++i) {
                          // "* SEARCH 2 84" adds 2 and 84, a bare "* SEARCH" adds nothing, and
                          // several SEARCH answers are joined. Tokens that are not 32-bit numbers
                          // are passed over.
                          if (auto uid = parse_u32(response.tokens[i].text)) uids.push_back(*uid);
                        }
                      }));
  return uids;
}

Result<std::vector<FetchRecord>> Connection::uid_fetch(std::string_view set,
                                                       std::string_view items) {
  std::vector<FetchRecord> records;
  TRY(state_->command(
      std::format("UID FETCH {} {}", set, items), "UID FETCH", [&](const Response& response) {
        const auto& tokens = response.tokens;
        // The sequence number stands before the keyword, as in "* 12 FETCH (...", so FETCH is
        // token 2 and the pairs of item name and value begin at token 4.
        if (!response.is(2, "FETCH") || tokens.size() < 4 || tokens[3].kind != Token::Kind::open) {
          return;
        }
        FetchRecord record;
        std::size_t i = 4;
        while (i < tokens.size() && tokens[i].kind != Token::Kind::close) {
          const Token& key = tokens[i++];
          if (i >= tokens.size()) break;
          // A list value (FLAGS, ENVELOPE, BODYSTRUCTURE...) is not read: it is passed over to
          // its close however deep it nests, so that the record's UID and section still count.
          if (tokens[i].kind == Token::Kind::open) {
            std::size_t depth = 0;
            for (; i < tokens.size(); ++i) {
              if (tokens[i].kind == Token::Kind::open) ++depth;
              if (tokens[i].kind == Token::Kind::close && --depth == 0) break;
            }
            // Steps past the list's own close; otherwise the outer loop would take it for the end
            // of the record.
            ++i;
            continue;
          }
          const Token& value = tokens[i++];
          if (same_word(key.text, "UID")) {
            // The order of the items does not matter, and unknown names are passed over with their
            // value. A section sent as NIL is an atom, so `section` stays unset, while an empty
            // string sets it to empty.
            record.uid = parse_u32(value.text);
          } else if (key.text.size() >= 5 && same_word(key.text.substr(0, 5), "BODY[") &&
                     value.kind == Token::Kind::string) {
            record.section = value.text;
          }
        }
        records.push_back(std::move(record));
      }));
  return records;
}

Result<void> Connection::run(std::string_view command) {
  // Names the command in errors by its first two words: "UID STORE 5 ..." is shown as "UID STORE".
  // Without any space, npos + 1 wraps to 0, the outer search finds nothing either and the whole
  // command is shown.
  const auto first_words = command.substr(0, command.find(' ', command.find(' ') + 1));
  return state_->command(command, first_words);
}

Result<void> Connection::logout() { return state_->command("LOGOUT", "LOGOUT"); }

}  // namespace zarno::server::provider::imap
