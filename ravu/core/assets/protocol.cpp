/*
 * Turns a URI into an answer and hands that answer to C callers. The host part of the URI selects
 * either the application's own sources, whose HTML may get a policy and an isolation frame written
 * in, or a mounted handler. The result is then copied into separately owned buffers, all of them
 * or none. The exported functions at the end take their context from a function installed once
 * under a mutex, and turn exceptions into null.
 */
#include "ravu/core/assets/protocol.hpp"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

#include "platform/src/files.hpp"
#include "platform/src/utf8.hpp"
#include "ravu/core/assets/owned_buffer.hpp"
#include "ravu/core/diagnostics/recorder.hpp"
#include "ravu/core/security/app_url.hpp"
#include "ravu/core/security/csp.hpp"
#include "ravu/core/security/isolation.hpp"

namespace ravu::asset {

// Works for both alternatives because each converts to a view. The view points into the asset when
// the body is an owned string, so it ends when the body is replaced or the asset goes away.
std::string_view ResolvedAsset::bytes() const {
  return std::visit([](const auto& body) { return std::string_view(body); }, body);
}

std::optional<std::string_view> local_asset_id_from_virtual_path(std::string_view virtual_path) {
  constexpr std::string_view prefix = "__ravu/assets/";
  if (!virtual_path.starts_with(prefix)) return std::nullopt;
  // The id is a view into the argument and lives no longer than it. A malformed id gives none, so
  // app_source goes on to look up the whole path in its other sources.
  auto id = virtual_path.substr(prefix.size());
  if (!is_valid_asset_id(id)) return std::nullopt;
  return id;
}

}  // namespace ravu::asset

namespace ravu::ffi_asset {
namespace {

using asset::ResolvedAsset;
using asset::Source;

constexpr std::string_view mount_prefix = "mount-";

std::optional<ResolvedAsset> local_file(const std::string& virtual_path, std::string_view id,
                                        const ResolutionContext& context) {
  if (context.local_assets == nullptr) return std::nullopt;
  auto path = context.local_assets->resolve(id);
  // A path that is not UTF-8 is refused even if the file exists. The MIME type below comes from
  // the path, not from the contents.
  if (!path || !utf8::valid(path->native())) return std::nullopt;
  auto bytes = files::read(*path);
  if (!bytes) return std::nullopt;
  return ResolvedAsset{.path = virtual_path,
                       .mime_type = std::string(asset::mime_from_path(path->native())),
                       .body = std::move(*bytes),
                       .source = Source::local_file};
}

std::optional<ResolvedAsset> app_source(const std::string& virtual_path,
                                        const ResolutionContext& context) {
  if (auto id = asset::local_asset_id_from_virtual_path(virtual_path)) {
    // A well-formed id is final: if the file is unknown or unreadable, the embedded table is not
    // asked.
    return local_file(virtual_path, *id, context);
  }
  // The generated names are compared before the table lookup, so an embedded asset of the same
  // name is never reached through here, not even when there is no splash page.
  if (virtual_path == "__ravu/commands.js") {
    return ResolvedAsset{.path = virtual_path,
                         .mime_type = "application/javascript",
                         .body = std::string(context.bindings_script),
                         .source = Source::generated_page};
  }
  if (virtual_path == "__ravu/splash.html") {
    if (!context.splash) return std::nullopt;
    return ResolvedAsset{.path = virtual_path,
                         .mime_type = "text/html",
                         .body = std::string(*context.splash),
                         .source = Source::generated_page};
  }
  const auto* record = embedded_assets::get_asset(context.assets, virtual_path);
  if (record == nullptr) return std::nullopt;
  return ResolvedAsset{.path = virtual_path,
                       .mime_type = std::string(record->mime_type),
                       .body = record->bytes,
                       .source = Source::embedded};
}

std::optional<ResolvedAsset> resolve_app(std::string_view path, const ResolutionContext& context) {
  // Escapes are decoded before normalization, so that normalize judges the characters they stand
  // for.
  auto decoded = asset::decode_url_path(path);
  if (!decoded) return std::nullopt;
  auto virtual_path = asset::normalize(*decoded);
  if (!virtual_path) return std::nullopt;
  auto answer = app_source(*virtual_path, context);
  if (!answer) return std::nullopt;
  if (context.csp) {
    // The policy is built from the body as the source gave it, before anything is injected.
    answer->csp = csp::build_asset_csp_header(*context.csp, answer->mime_type, answer->bytes(),
                                              context.stream_port);
  }
  // Injection edits the page as text, so HTML that is not valid UTF-8 goes out with its bytes
  // unchanged, though still with the policy in csp.
  if (answer->mime_type == "text/html" && utf8::valid(answer->bytes())) {
    if (answer->csp) answer->body = csp::inject_csp(answer->bytes(), *answer->csp);
    if (context.isolation_key) {
      // Reading bytes() again matters: the frame goes into the page that already carries the
      // policy.
      answer->body = isolation::inject_isolation_frame(answer->bytes(), *context.isolation_key);
    }
  }
  return answer;
}

// Passes the handler's own policy and status through. The context's policy and isolation key are
// applied in resolve_app only, so they have no effect on a mount's answer.
std::optional<ResolvedAsset> resolve_mount(std::string_view id, std::string_view path,
                                           const ResolutionContext& context) {
  if (context.mounts == nullptr) return std::nullopt;
  auto request_path = asset::parse_request_path(path);
  if (!request_path) return std::nullopt;
  auto answer = context.mounts->resolve(id, *request_path);
  if (!answer) return std::nullopt;
  auto& response = answer->response;
  return ResolvedAsset{.path = std::move(answer->path),
                       .mime_type = std::move(response.mime_type),
                       .body = std::move(response.body),
                       .csp = std::move(response.csp),
                       .status = response.status,
                       .no_store = answer->no_store,
                       .source = Source::mount};
}

// True when the text before the first colon has the form of a URL scheme: "data:x" and "C:/x"
// match, while "a/b:c" does not, because a slash cannot stand in a scheme.
bool is_scheme_like(std::string_view path) {
  auto colon = path.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  auto scheme = path.substr(0, colon);
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!letter(scheme.front())) return false;
  return std::ranges::all_of(scheme, [&](char c) {
    return letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  });
}

// Compares whole segments, splitting at either kind of slash: "a/../b" and "a\\.." match, "a..b/c"
// does not.
bool has_parent_segment(std::string_view path) {
  while (true) {
    auto end = path.find_first_of("/\\");
    // With no separator left, end is npos and substr takes the whole rest, so a final ".." is
    // caught before the loop ends.
    if (path.substr(0, end) == "..") return true;
    if (end == std::string_view::npos) return false;
    path.remove_prefix(end + 1);
  }
}

// The text as a NUL-terminated string of the C heap, released with `ravu_free_string`; null for
// text with a NUL inside.
char* c_string(std::string_view text) {
  // A C reader would stop at an inner NUL and see a shortened text, so such text is refused.
  if (text.find('\0') != std::string_view::npos) return nullptr;
  auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = 0;
  return copy;
}

std::optional<std::string_view> dev_origin() {
  const char* value = std::getenv("RAVU_DEV_URL");
  // An empty variable counts as unset. The returned view points into the process environment and
  // holds only until that variable is changed.
  if (value == nullptr || *value == 0 || !utf8::valid(value)) return std::nullopt;
  return std::string_view(value);
}

// Guards host_context, which stays empty until install_host fills it.
std::mutex host_mutex;
std::function<ResolutionContext()> host_context;

std::function<ResolutionContext()> installed_host() {
  std::scoped_lock lock(host_mutex);
  // Returns a copy, so the lock is free again before the caller runs the function and, through it,
  // any mount handler.
  return host_context;
}

}  // namespace

std::optional<ResolvedAsset> resolve(std::string_view uri, const ResolutionContext& context) {
  auto split = asset::split_ravu_url(uri);
  if (!split) return std::nullopt;
  const auto& [host, path] = *split;
  if (host == "app") return resolve_app(path, context);
  if (host.starts_with(mount_prefix)) {
    // The id is a view into split, which lives until the mount has answered. A bad id falls
    // through to none.
    auto id = std::string_view(host).substr(mount_prefix.size());
    if (asset::is_valid_asset_id(id)) return resolve_mount(id, path, context);
  }
  return std::nullopt;
}

unsigned char* resolve_asset_url(const char* uri, int* out_len, char** out_mime, char** out_csp,
                                 int* out_status, int* out_no_store,
                                 const ResolutionContext& context) {
  // All five pointers are checked before the first write, so a refusal here leaves every output
  // untouched.
  if (!out_len || !out_mime || !out_csp || !out_status || !out_no_store) return nullptr;
  *out_len = 0;
  *out_mime = nullptr;
  *out_csp = nullptr;
  *out_status = 0;
  *out_no_store = 0;
  if (uri == nullptr || !utf8::valid(uri)) return nullptr;
  std::optional<ResolvedAsset> answer;
  try {
    // The answer may still borrow bytes owned by the context's sources; they are copied into
    // buffers below, before this function returns.
    answer = resolve(uri, context);
  } catch (...) {
    // A mount handler's fault must not cross into the native host.
    diagnostics::report_panic("asset mount handler", std::current_exception());
    return nullptr;
  }
  if (!answer) return nullptr;
  auto body = answer->bytes();
  // The length goes out as an int, so a body above 2147483647 bytes cannot be reported.
  if (body.size() > std::size_t{std::numeric_limits<int>::max()}) return nullptr;
  // An empty body still gets a buffer, since the pointer lies behind a header. Null therefore
  // means failure, never an empty asset.
  auto* data = allocate_owned_asset_bytes(body);
  auto* mime = allocate_owned_asset_text(answer->mime_type);
  auto* policy = answer->csp ? allocate_owned_asset_text(*answer->csp) : nullptr;
  // A null policy is a failure only if the answer had one. Whatever was allocated is released
  // here, and the outputs keep their zero values.
  if (data == nullptr || mime == nullptr || (answer->csp && policy == nullptr)) {
    free_asset(data, mime, policy);
    return nullptr;
  }
  *out_len = static_cast<int>(body.size());
  *out_mime = mime;
  *out_csp = policy;
  *out_status = answer->status;
  *out_no_store = answer->no_store ? 1 : 0;
  return data;
}

std::optional<std::string> resolve_app_page_url(std::string_view path,
                                                std::optional<std::string_view> dev_origin) {
  // These checks keep the path relative, because below it is simply appended to the origin.
  if (path.empty() || path.starts_with('/') || path.starts_with('\\') || is_scheme_like(path) ||
      has_parent_segment(path)) {
    return std::nullopt;
  }
  if (!dev_origin) return asset::resolve_packaged_url(path);
  // The query and fragment are cut first, so that slashes before them can be stripped too:
  // "ORIGIN/base/?a=1" with "about.html" gives "ORIGIN/base/about.html".
  auto origin = dev_origin->substr(0, dev_origin->find_first_of("#?"));
  while (origin.ends_with('/')) origin.remove_suffix(1);
  return std::format("{}/{}", origin, path);
}

void install_host(std::function<ResolutionContext()> context) {
  std::scoped_lock lock(host_mutex);
  // The first non-empty function wins; the lock makes that hold for concurrent calls too.
  if (!host_context) host_context = std::move(context);
}

}  // namespace ravu::ffi_asset

// A fault inside an exported function answers as a refusal: it must not cross into the host.
extern "C" {

unsigned char* ravu_resolve_asset_url(const char* uri, int* length, char** mime_type,
                                      char** security_policy, int* status, int* no_store) try {
  auto host = ravu::ffi_asset::installed_host();
  // The outputs are not written on this path, so a caller may read them only after a non-null
  // result.
  if (!host) return nullptr;
  // host() is called for each request, so every answer uses the context as it is at that moment.
  return ravu::ffi_asset::resolve_asset_url(uri, length, mime_type, security_policy, status,
                                            no_store, host());
} catch (...) {
  return nullptr;
}

void ravu_free_asset(unsigned char* bytes, char* mime_type, char* security_policy) {
  ravu::ffi_asset::free_asset(bytes, mime_type, security_policy);
}

char* ravu_resolve_app_page_url(const char* path) try {
  if (path == nullptr || !platform::utf8::valid(path)) return nullptr;
  auto url = ravu::ffi_asset::resolve_app_page_url(path, ravu::ffi_asset::dev_origin());
  // This string has no buffer header, so it must not be given to ravu_free_asset.
  return url ? ravu::ffi_asset::c_string(*url) : nullptr;
} catch (...) {
  return nullptr;
}
}
