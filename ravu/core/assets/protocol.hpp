#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "ravu/core/assets/embedded.hpp"
#include "ravu/core/assets/local_asset.hpp"
#include "ravu/core/assets/mounts.hpp"

// The application scheme's answers: every "ravu://app/" URL is served in process from a
// registered local file, a page the framework generates, or the embedded asset table, with the
// content security policy; "ravu://mount-<id>/" URLs reach the dynamic mounts.
namespace ravu::asset {

// Which source answered.
enum class Source { embedded, generated_page, local_file, mount };

// One answer before it crosses to C. The body borrows static bytes of the table or owns a copy.
struct ResolvedAsset {
  std::string path;
  std::string mime_type;
  std::variant<std::string_view, std::string> body;
  std::optional<std::string> csp;
  std::uint16_t status = 200;
  bool no_store = false;
  Source source = Source::embedded;

  std::string_view bytes() const;
};

// The id of a virtual path "__ravu/assets/<asset id>", or none.
std::optional<std::string_view> local_asset_id_from_virtual_path(std::string_view virtual_path);

}  // namespace ravu::asset

namespace ravu::ffi_asset {

// What one request reads of the running host. The views and registries belong to the host
// record, which outlives every request.
struct ResolutionContext {
  std::span<const asset::EmbeddedAsset> assets;
  // The command bindings script, served as "__ravu/commands.js".
  std::string_view bindings_script;
  const local_asset::Registry* local_assets = nullptr;
  asset_mount::Registry* mounts = nullptr;
  // The splash page, served as "__ravu/splash.html" when there is one.
  std::optional<std::string_view> splash;
  // The effective content security policy; without one no answer carries a policy.
  std::optional<std::string_view> csp;
  // The isolation frame's key; with one every HTML page of the host "app" gets the frame.
  std::optional<std::string_view> isolation_key;
  // The stream transport's port, added to the policy's connect sources.
  std::optional<std::uint16_t> stream_port;
};

// The answer for a URI, or none for anything that is not served: every failure is silent. Runs
// on the calling thread, reading a local file whole or calling a mount handler there.
std::optional<asset::ResolvedAsset> resolve(std::string_view uri, const ResolutionContext& context);

// `resolve` handed over in owned buffers: returns the body and fills the five outputs (all first
// zeroed), or returns null; null too when an output pointer is null, the URI is not UTF-8, the
// body is 2^31 bytes or more, or an allocation fails.
unsigned char* resolve_asset_url(const char* uri, int* out_len, char** out_mime, char** out_csp,
                                 int* out_status, int* out_no_store,
                                 const ResolutionContext& context);

// The URL at which an embedded web-view node loads an application page: below the development
// origin when there is one, else the packaged URL. None for an empty path, one that begins with a
// separator, has a URL scheme or a ".." segment.
std::optional<std::string> resolve_app_page_url(std::string_view path,
                                                std::optional<std::string_view> dev_origin);

// Makes `context` the source of the exported functions' answers: the run routine calls it once,
// as it installs its host record, with a function that reads that record (and the stream
// transport's current port). Later calls are ignored. Until then the exported functions answer
// nothing.
void install_host(std::function<ResolutionContext()> context);

}  // namespace ravu::ffi_asset

// Exported to the native host, on its GTK main thread; texts are NUL-terminated UTF-8 that the
// caller keeps.
extern "C" {
// The answer for a "ravu" URL, or null. The three buffers go back through `ravu_free_asset`.
unsigned char* ravu_resolve_asset_url(const char* uri, int* length, char** mime_type,
                                      char** security_policy, int* status, int* no_store);
void ravu_free_asset(unsigned char* bytes, char* mime_type, char* security_policy);
// The page URL of an embedded web-view node, or null; released with `ravu_free_string`, which
// frees the C heap.
char* ravu_resolve_app_page_url(const char* path);
}
