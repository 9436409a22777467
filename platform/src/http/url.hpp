#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/src/error.hpp"

namespace platform::http {

// What kind of host a URL names.
enum class HostKind { none, name, ipv4, ipv6 };

// An absolute URL, held in its serialised parts. Parsing lower-cases the scheme and host names,
// writes IP addresses in their canonical form, drops a port that is the scheme's default, and
// percent-encodes characters that may not appear raw; it never decodes, and it keeps "." and ".."
// segments exactly as written, because the path is the server's to interpret. A plain value: no
// thread rules.
class Url {
 public:
  // Parses an absolute URL ("scheme:..."). Leading and trailing blanks are ignored. Fails, with a
  // text that names the part at fault, on a missing or malformed scheme, a control character, a
  // malformed percent sign, host, IP address or port, or an http(s) URL without a host.
  static Result<Url> parse(std::string_view text);

  // Resolves a reference (absolute, "//host/...", "/path", "path", "?query", "#fragment" or
  // empty) against this URL as the base, merging paths without removing dot segments.
  Result<Url> join(std::string_view reference) const;

  // The whole URL in its serialised form.
  std::string text() const;
  // The scheme, "//", host and port, as sent for the same-origin comparisons of requests;
  // "null" for a URL without a host.
  std::string origin() const;

  const std::string& scheme() const { return scheme_; }
  // The part before "@", still percent-encoded; empty when there is none.
  const std::string& userinfo() const { return userinfo_; }
  // The host in its serialised form: an IPv6 address keeps its brackets. Empty without one.
  const std::string& host() const { return host_; }
  HostKind host_kind() const { return host_kind_; }
  // The host as given to a resolver: an IPv6 address without its brackets.
  std::string_view hostname() const;
  // The explicit port; a port equal to the scheme's default is not kept.
  std::optional<std::uint16_t> port() const { return port_; }
  // The explicit port, else the scheme's default; none for a scheme without a default.
  std::optional<std::uint16_t> effective_port() const;
  // The percent-encoded path, as written after the authority ("/" at least for http and https).
  const std::string& path() const { return path_; }
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }

  // True for a URL such as "mailto:a@example.org", whose path is opaque: it has no authority and
  // its path does not begin with "/", so no relative path can be resolved against it.
  bool has_opaque_path() const;

  // The path, query and fragment replaced. Characters that may not appear raw are percent-encoded
  // and a malformed percent sign fails, as in `parse`; a path of a URL with a host must begin
  // with "/" (an empty one becomes "/" for http and https).
  Result<void> set_path(std::string_view path);
  Result<void> set_query(std::optional<std::string_view> query);
  Result<void> set_fragment(std::optional<std::string_view> fragment);

  // Path segment editing. `pop_empty_segment` drops a last segment that is empty (the "/" at the
  // end of "/api/"); `push_segment` appends "/" and the segment percent-encoded, so that a "/" or
  // "?" inside it stays within the segment. Fails on a URL whose path is opaque.
  void pop_empty_segment();
  Result<void> push_segment(std::string_view segment);

  // Appends "name=value" to the query, both form-encoded, after an "&" when a query is there.
  void append_query_pair(std::string_view name, std::string_view value);

  // The URL without its fragment: what a request sends.
  Url without_fragment() const;

  bool operator==(const Url&) const = default;

 private:
  Url() = default;

  std::string scheme_;
  bool has_authority_ = false;
  std::string userinfo_;
  std::string host_;
  HostKind host_kind_ = HostKind::none;
  std::optional<std::uint16_t> port_;
  std::string path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

}  // namespace platform::http
