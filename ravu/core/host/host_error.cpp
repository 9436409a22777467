/*
 * Builds the host's errors from a table of texts indexed by variant. A wrapped error adds its own
 * text after the prefix, or replaces the variant's text altogether.
 */
#include "ravu/core/host/host_error.hpp"

#include <array>
#include <format>
#include <string_view>

namespace ravu::host {
namespace {

// The fixed text of each variant in order; for a wrapping variant, the prefix of the wrapped text.
constexpr std::array<std::string_view, 22> texts{
    "the native host is already running",
    "secure entropy is unavailable for the isolation key",
    "the native host is not running",
    "failed to create the asynchronous runtime: ",
    "failed to start the stream transport: ",
    "command already registered",
    "",
    "plugin initialization failed: ",
    "",
    "",
    "",
    "",
    "the platform bridge could not initialize the application",
    "the platform bridge could not create a window",
    "a window with that label is already open",
    "no open window has that label",
    "the activation policy could not be applied",
    "window width or height exceeds the native integer range",
    "the UI thread is unavailable",
    "",
    "the response delivery task failed: ",
    " response(s) were lost: the response receiver closed before shutdown completed",
};

// The table must keep the enum's order: `not_running` is 2 and takes the third text. A variant
// inserted without its text shifts all the later ones.
std::string_view text_of(HostError kind) { return texts[static_cast<std::size_t>(kind)]; }

}  // namespace

Error host_error(HostError kind) { return Error(kind, std::string(text_of(kind))); }

Error host_error(HostError kind, const Error& wrapped) {
  switch (kind) {
    case HostError::async_runtime:
    case HostError::stream_transport:
    case HostError::delivery:
      return Error(kind, std::format("{}{}", text_of(kind), wrapped.full()));
    // The wrapped error is dropped here; the caller sees just the fixed text.
    case HostError::register_command: return host_error(kind);
    case HostError::plugin_initialization:
      return Error(kind, std::format("{}{}", text_of(kind), wrapped.text()));
    // The wrapped text stands alone, even for a variant that has a fixed text.
    default: return Error(kind, wrapped.text());
  }
}

Error responses_lost(std::size_t count) {
  // The count comes first, which is why this variant's text begins with a space.
  return Error(HostError::shutdown, std::format("{}{}", count, text_of(HostError::shutdown)));
}

}  // namespace ravu::host
