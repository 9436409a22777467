/*
 * Parses, resolves and edits absolute URLs, keeping their parts in serialised form. `Url::parse`
 * cuts off the fragment, then the query, then the authority, and what remains is the path;
 * `encode_part`, `parse_host` and `parse_port` check and rewrite the pieces. `join` writes a
 * target text from the base and the reference and gives it to `parse`, so both follow the same
 * rules. Stored parts can be parsed again without being escaped twice, because `encode_part` keeps
 * valid %XX sequences.
 */
#include "platform/src/http/url.hpp"

#include <array>
#include <charconv>
#include <format>

#include "platform/src/hex.hpp"
#include "platform/src/percent.hpp"
#include "platform/src/text.hpp"

namespace platform::http {
namespace {

// Characters written as %XX when they appear raw in a part, besides controls, blanks and bytes
// outside ASCII, which are always written so.
constexpr std::string_view kPathEscapes = "\"<>`{}?#\\";
// A raw "#" in a query would start the fragment when the text is parsed again, so it must be
// escaped.
constexpr std::string_view kQueryEscapes = "\"<>#";
// A "#" may stay raw here: the first one has already begun the fragment, so "#a#b" holds "a#b".
constexpr std::string_view kFragmentEscapes = "\"<>`";
// The ":" is not in this set, so a user name and password keep their divider; a raw "@" or "/" is
// escaped because it could be taken for the end of the part.
constexpr std::string_view kUserinfoEscapes = "\"<>`{}?#\\/;=@[]^|";

struct SchemePort {
  std::string_view scheme;
  std::uint16_t port;
};
constexpr std::array kDefaultPorts{SchemePort{"http", 80}, SchemePort{"https", 443},
                                   SchemePort{"ws", 80}, SchemePort{"wss", 443},
                                   SchemePort{"ftp", 21}};

// Names are matched exactly, so the scheme must already be in lower case, as `parse` makes it.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  for (const auto& [name, port] : kDefaultPorts) {
    if (name == scheme) return port;
  }
  return std::nullopt;
}

// Schemes whose URLs always name a host and have a path of at least "/".
bool is_web_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss";
}

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return hex::digit_value(c).has_value(); }
bool is_control(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

// The part with raw characters of `escapes` (and blanks and non-ASCII bytes) percent-encoded;
// existing %XX sequences are kept as they are.
Result<std::string> encode_part(std::string_view part, std::string_view escapes,
                                std::string_view name) {
  std::string out;
  out.reserve(part.size());
  for (std::size_t i = 0; i < part.size(); ++i) {
    const char c = part[i];
    const auto byte = static_cast<unsigned char>(c);
    // Refused rather than escaped, so a tab or line break inside a part fails; `parse` and `join`
    // have trimmed those at either end of their input.
    if (is_control(c)) {
      return fail(std::format("the {} holds the control character {}", name,
                              quoted(std::string_view(&c, 1))));
    }
    if (c == '%') {
      // Both digits must lie within the part: in "a%4" the "%" is at 1, and 1 + 2 reaches the size
      // 3, so it fails before a read past the end. After a valid "%" the digits are copied as
      // ordinary characters.
      if (i + 2 >= part.size() || !is_hex(part[i + 1]) || !is_hex(part[i + 2])) {
        return fail(std::format("the {} has a \"%\" that is not followed by two hex digits: {}",
                                name, quoted(part)));
      }
      out += c;
    } else if (byte == ' ' || byte >= 0x80 || escapes.contains(c)) {
      percent::append_escape(out, byte);
    } else {
      out += c;
    }
  }
  return out;
}

bool valid_scheme(std::string_view scheme) {
  if (scheme.empty() || !is_alpha(scheme[0])) return false;
  return std::ranges::all_of(scheme, [](char c) {
    return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.';
  });
}

// The scheme at the start of a reference, when the reference is absolute.
std::optional<std::string_view> scheme_of(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto scheme = text.substr(0, colon);
  // This check keeps "a/b:c" and "?t=1:2" relative: the text before their colon is no scheme.
  if (!valid_scheme(scheme)) return std::nullopt;
  return scheme;
}

std::string_view trim_blanks(std::string_view text) { return text::trim_bytes(text, " \t\r\n\f"); }

// One part of a numeric host: decimal, octal after a leading 0, or hex after "0x".
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
  // "0x7f" gives 127, "010" gives 8 and a lone "0" is decimal. "08" fails, since 8 is no octal
  // digit, and a bare "0x" counts as 0.
  int base = 10;
  if (part.size() >= 2 && part[0] == '0' && text::ascii_lower(part[1]) == 'x') {
    base = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    base = 8;
    part.remove_prefix(1);
  }
  if (part.empty()) return base == 16 ? std::optional<std::uint64_t>(0) : std::nullopt;
  if (part.size() > 16) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value, base);
  if (error != std::errc() || end != part.data() + part.size()) return std::nullopt;
  return value;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (auto part : std::views::split(text, separator)) parts.emplace_back(part.begin(), part.end());
  return parts;
}

// A host is numeric, and so an IPv4 address, when its last label is a number. Such hosts are
// read the way resolvers read them ("0x7f.1" is 127.0.0.1), so that no two spellings of one
// address look different here.
bool ends_in_number(std::string_view host) {
  // The host must not be empty, since `back` needs a label; `parse_host` returns before this for
  // an empty one. One final dot is passed over, so "1.2.3.4." is numeric too.
  auto labels = split(host, '.');
  if (labels.size() > 1 && labels.back().empty()) labels.pop_back();
  const auto last = labels.back();
  if (!last.empty() && std::ranges::all_of(last, is_digit)) return true;
  return last.size() >= 2 && last[0] == '0' && text::ascii_lower(last[1]) == 'x' &&
         std::ranges::all_of(last.substr(2), is_hex);
}

Result<std::string> parse_ipv4(std::string_view host) {
  auto parts = split(host, '.');
  if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
  const auto invalid = [&] { return fail(std::format("invalid IPv4 address {}", quoted(host))); };
  if (parts.size() > 4) return invalid();
  std::vector<std::uint64_t> numbers;
  for (const auto part : parts) {
    const auto number = parse_ipv4_number(part);
    if (!number) return invalid();
    numbers.push_back(*number);
  }
  std::uint64_t address = 0;
  // Parts before the last fill one byte each, from the highest down.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return invalid();
    address |= numbers[i] << (8 * (3 - i));
  }
  const std::uint64_t last_limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= last_limit) return invalid();
  address |= numbers.back();
  return std::format("{}.{}.{}.{}", address >> 24, (address >> 16) & 0xff, (address >> 8) & 0xff,
                     address & 0xff);
}

// An IPv6 address (without brackets) in its canonical form: lower-case hex without leading
// zeros, the longest run of two or more zero pieces written "::".
Result<std::string> parse_ipv6(std::string_view text) {
  const auto invalid = [&] { return fail(std::format("invalid IPv6 address {}", quoted(text))); };
  std::array<std::uint16_t, 8> pieces{};
  std::vector<std::uint16_t> head, tail;
  const auto gap = text.find("::");
  const bool compressed = gap != std::string_view::npos;
  // Searching from `gap + 1` lets the matches overlap, so ":::" is refused as well as a second
  // "::" further on.
  if (compressed && text.find("::", gap + 1) != std::string_view::npos) return invalid();

  auto read_pieces = [&](std::string_view side, std::vector<std::uint16_t>& out,
                         bool may_end_in_ipv4) -> bool {
    if (side.empty()) return true;
    const auto groups = split(side, ':');
    for (std::size_t i = 0; i < groups.size(); ++i) {
      const auto group = groups[i];
      if (may_end_in_ipv4 && i + 1 == groups.size() && group.contains('.')) {
        const auto octets = split(group, '.');
        if (octets.size() != 4) return false;
        std::array<unsigned, 4> bytes{};
        for (std::size_t k = 0; k < 4; ++k) {
          const auto octet = octets[k];
          // Stricter than `parse_ipv4`: four plain decimal octets, so "010" is refused here and
          // not read as octal.
          if (octet.empty() || octet.size() > 3 || !std::ranges::all_of(octet, is_digit) ||
              (octet.size() > 1 && octet[0] == '0')) {
            return false;
          }
          std::from_chars(octet.data(), octet.data() + octet.size(), bytes[k]);
          if (bytes[k] > 255) return false;
        }
        out.push_back(static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]));
        out.push_back(static_cast<std::uint16_t>(bytes[2] << 8 | bytes[3]));
        continue;
      }
      if (group.empty() || group.size() > 4 || !std::ranges::all_of(group, is_hex)) return false;
      std::uint16_t value = 0;
      std::from_chars(group.data(), group.data() + group.size(), value, 16);
      out.push_back(value);
    }
    return true;
  };

  // The "::" must stand for at least one zero piece, which leaves at most 7 written ones. Without
  // it all 8 must be there.
  if (compressed) {
    if (!read_pieces(text.substr(0, gap), head, false) ||
        !read_pieces(text.substr(gap + 2), tail, true) || head.size() + tail.size() > 7) {
      return invalid();
    }
  } else if (!read_pieces(text, head, true) || head.size() != 8) {
    return invalid();
  }
  std::ranges::copy(head, pieces.begin());
  // The tail is set against the end, and the zeros between come from the array's initial value:
  // "1::2" becomes 1, six zeros and 2.
  std::ranges::copy(tail, pieces.end() - static_cast<std::ptrdiff_t>(tail.size()));

  std::size_t run_start = 8, run_length = 0;
  for (std::size_t i = 0; i < 8;) {
    std::size_t j = i;
    while (j < 8 && pieces[j] == 0) ++j;
    // Only a longer run replaces the one found, so the first of equal runs wins: 1:0:0:2:0:0:3:4
    // becomes "1::2:0:0:3:4". A `run_start` of 8 means that no run was found.
    if (j - i > run_length && j - i >= 2) run_start = i, run_length = j - i;
    i = j == i ? i + 1 : j;
  }
  std::string out;
  for (std::size_t i = 0; i < 8; ++i) {
    if (i == run_start) {
      out += "::";
      // Stops on the last zero of the run; the loop's own increment then steps past it.
      i += run_length - 1;
      continue;
    }
    if (!out.empty() && !out.ends_with(':')) out += ':';
    out += std::format("{:x}", pieces[i]);
  }
  return out;
}

struct Host {
  std::string text;
  HostKind kind = HostKind::none;
};

Result<Host> parse_host(std::string_view host) {
  if (host.starts_with('[')) {
    if (!host.ends_with(']')) return fail(std::format("invalid IPv6 address {}", quoted(host)));
    return Host{"[" + TRY(parse_ipv6(host.substr(1, host.size() - 2))) + "]", HostKind::ipv6};
  }
  if (host.empty()) return Host{};
  std::string name;
  // Percent signs, colons and bytes outside ASCII fail here. An international name must therefore
  // arrive in its ASCII form, and an IPv6 address in brackets.
  for (const char c : host) {
    if (!is_alpha(c) && !is_digit(c) && c != '-' && c != '.' && c != '_') {
      return fail(
          std::format("the host {} holds a character that a host name may not hold", quoted(host)));
    }
    name += text::ascii_lower(c);
  }
  if (ends_in_number(name)) return Host{TRY(parse_ipv4(name)), HostKind::ipv4};
  return Host{std::move(name), HostKind::name};
}

Result<std::optional<std::uint16_t>> parse_port(std::string_view port) {
  if (port.empty()) return std::nullopt;
  if (!std::ranges::all_of(port, is_digit)) {
    return fail(std::format("invalid port {}", quoted(port)));
  }
  unsigned value = 0;
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
  if (error != std::errc() || value > 65535) {
    return fail(std::format("the port {} is out of range", port));
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace

Result<Url> Url::parse(std::string_view input) {
  const auto text = trim_blanks(input);
  const auto scheme = scheme_of(text);
  if (!scheme) return fail(std::format("{} is not an absolute URL", quoted(text)));
  Url url;
  url.scheme_.reserve(scheme->size());
  for (const char c : *scheme) url.scheme_ += text::ascii_lower(c);

  auto rest = text.substr(scheme->size() + 1);
  if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
    url.fragment_ = TRY(encode_part(rest.substr(hash + 1), kFragmentEscapes, "fragment"));
    rest = rest.substr(0, hash);
  }
  if (const auto mark = rest.find('?'); mark != std::string_view::npos) {
    url.query_ = TRY(encode_part(rest.substr(mark + 1), kQueryEscapes, "query"));
    rest = rest.substr(0, mark);
  }
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const auto authority = rest.substr(0, rest.find('/'));
    rest.remove_prefix(authority.size());
    url.has_authority_ = true;

    auto host_port = authority;
    // The last "@" divides, so in "a@b@host" the host is "host" and the user name is stored as
    // "a%40b".
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
      url.userinfo_ = TRY(encode_part(authority.substr(0, at), kUserinfoEscapes, "user name"));
      host_port = authority.substr(at + 1);
    }
    const auto bracket = host_port.rfind(']');
    const auto colon = host_port.rfind(':');
    std::string_view host = host_port, port;
    const bool bracketed = host_port.starts_with('[');
    // In a bracketed host only a colon after the "]" starts a port: "[::1]" has none, "[::1]:81"
    // has 81.
    if (colon != std::string_view::npos &&
        (!bracketed || (bracket != std::string_view::npos && colon > bracket))) {
      host = host_port.substr(0, colon);
      port = host_port.substr(colon + 1);
    }
    auto parsed = TRY(parse_host(host));
    url.host_ = std::move(parsed.text);
    url.host_kind_ = parsed.kind;
    url.port_ = TRY(parse_port(port));
    if (url.port_ && url.port_ == default_port(url.scheme_)) url.port_.reset();
  }
  if (is_web_scheme(url.scheme_) && url.host_.empty()) {
    return fail(std::format("the {} URL {} has no host", url.scheme_, quoted(text)));
  }
  // Must come after the scheme and authority are stored, because `set_path` reads both to check
  // the path and to turn an empty one into "/".
  TRY(url.set_path(rest));
  return url;
}

Result<Url> Url::join(std::string_view input) const {
  const auto reference = trim_blanks(input);
  if (scheme_of(reference)) return parse(reference);

  auto rest = reference;
  std::optional<std::string_view> query, fragment;
  if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
    fragment = rest.substr(hash + 1);
    rest = rest.substr(0, hash);
  }
  if (const auto mark = rest.find('?'); mark != std::string_view::npos) {
    query = rest.substr(mark + 1);
    rest = rest.substr(0, mark);
  }

  std::string target = scheme_ + ":";
  if (rest.starts_with("//")) {
    target += rest;
  } else {
    if (has_authority_) {
      target += "//";
      if (!userinfo_.empty()) target += userinfo_ + "@";
      target += host_;
      if (port_) target += std::format(":{}", *port_);
    }
    // Only a reference without a path keeps the base's path, and the base's query too unless it
    // brings its own. The base's fragment is not carried over. This case comes before the opaque
    // check, so "#x" resolves against an opaque URL as well.
    if (rest.empty()) {
      target += path_;
      if (!query && query_) query = *query_;
    } else if (rest.starts_with('/')) {
      target += rest;
    } else if (has_opaque_path()) {
      return fail(std::format("cannot resolve {} against {}, whose path is opaque",
                              quoted(reference), quoted(text())));
    } else {
      // `pop_empty_segment` can leave the path empty, and a relative path still needs its leading
      // "/". The base is then cut after its last "/": "/a/b" with "c" gives "/a/c".
      const auto base_path = has_authority_ && path_.empty() ? std::string("/") : path_;
      target += base_path.substr(0, base_path.rfind('/') + 1);
      target += rest;
    }
  }
  if (query) target += "?" + std::string(*query);
  if (fragment) target += "#" + std::string(*fragment);
  return parse(target);
}

std::string Url::text() const {
  std::string out = scheme_ + ":";
  if (has_authority_) {
    out += "//";
    if (!userinfo_.empty()) out += userinfo_ + "@";
    out += host_;
    if (port_) out += std::format(":{}", *port_);
  }
  out += path_;
  if (query_) out += "?" + *query_;
  if (fragment_) out += "#" + *fragment_;
  return out;
}

std::string Url::origin() const {
  if (host_.empty()) return "null";
  std::string out = scheme_ + "://" + host_;
  if (port_) out += std::format(":{}", *port_);
  return out;
}

std::string_view Url::hostname() const {
  std::string_view host = host_;
  // An `ipv6` kind goes with a bracketed `host_`, as `parse_host` returns it. The view points into
  // `host_` and must not outlive it.
  if (host_kind_ == HostKind::ipv6) host = host.substr(1, host.size() - 2);
  return host;
}

std::optional<std::uint16_t> Url::effective_port() const {
  return port_ ? port_ : default_port(scheme_);
}

bool Url::has_opaque_path() const { return !has_authority_ && !path_.starts_with('/'); }

Result<void> Url::set_path(std::string_view path) {
  // Encoded into a local first, so a failure leaves the old path in place.
  auto encoded = TRY(encode_part(path, kPathEscapes, "path"));
  if (has_authority_ && !encoded.empty() && !encoded.starts_with('/')) {
    return fail(
        std::format("the path {} of a URL with a host must begin with \"/\"", quoted(path)));
  }
  if (encoded.empty() && is_web_scheme(scheme_)) encoded = "/";
  path_ = std::move(encoded);
  return {};
}

Result<void> Url::set_query(std::optional<std::string_view> query) {
  if (!query) {
    query_.reset();
    return {};
  }
  query_ = TRY(encode_part(*query, kQueryEscapes, "query"));
  return {};
}

Result<void> Url::set_fragment(std::optional<std::string_view> fragment) {
  if (!fragment) {
    fragment_.reset();
    return {};
  }
  fragment_ = TRY(encode_part(*fragment, kFragmentEscapes, "fragment"));
  return {};
}

void Url::pop_empty_segment() {
  if (path_.ends_with('/')) path_.pop_back();
}

Result<void> Url::push_segment(std::string_view segment) {
  if (has_opaque_path()) {
    return fail(
        std::format("cannot add a path segment to {}, whose path is opaque", quoted(text())));
  }
  // A path that still ends in "/" gets a doubled slash: "/api/" and "x" give "/api//x", unless
  // `pop_empty_segment` was called before.
  path_ += "/" + percent::encode(segment, percent::unreserved);
  return {};
}

void Url::append_query_pair(std::string_view name, std::string_view value) {
  std::string pair = percent::encode(name, percent::form, percent::Plus::space) + "=" +
                     percent::encode(value, percent::form, percent::Plus::space);
  // The pair is already form-encoded, so it does not go through `set_query`. A query that is
  // present but empty is replaced, which avoids a leading "&".
  query_ = query_ && !query_->empty() ? *query_ + "&" + pair : std::move(pair);
}

Url Url::without_fragment() const {
  Url url = *this;
  url.fragment_.reset();
  return url;
}

}  // namespace platform::http
