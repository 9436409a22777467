#pragma once

#include <memory>
#include <string>

#include <gio/gio.h>

// Owners of the GLib values that are not GObjects: strings to release with g_free, errors and
// variants. Any thread; one holder at a time.
namespace ravu::gtk {

struct FreeText {
  void operator()(char* text) const noexcept { g_free(text); }
};
struct FreeError {
  void operator()(GError* error) const noexcept { g_error_free(error); }
};
struct UnrefVariant {
  void operator()(GVariant* variant) const noexcept { g_variant_unref(variant); }
};
struct UnrefBytes {
  void operator()(GBytes* bytes) const noexcept { g_bytes_unref(bytes); }
};

// A text that GLib allocated.
using Text = std::unique_ptr<char, FreeText>;
// A GError. Pass `out(error)` where GLib wants a GError**.
using ErrorPtr = std::unique_ptr<GError, FreeError>;
// A variant of our own (a floating variant must be sunk first).
using Variant = std::unique_ptr<GVariant, UnrefVariant>;
using Bytes = std::unique_ptr<GBytes, UnrefBytes>;

// The address a GLib function writes a new value to; the holder takes it over when the
// expression ends.
template <class T, class D>
class Out {
 public:
  explicit Out(std::unique_ptr<T, D>& holder) : holder_(holder) {}
  ~Out() { holder_.reset(raw_); }
  operator T**() { return &raw_; }

 private:
  std::unique_ptr<T, D>& holder_;
  T* raw_ = nullptr;
};
template <class T, class D>
Out<T, D> out(std::unique_ptr<T, D>& holder) {
  return Out<T, D>(holder);
}

// The error's message, or "" without one.
inline std::string message_of(const ErrorPtr& error) {
  return error ? std::string(error->message) : std::string();
}

}  // namespace ravu::gtk
