/*
 * Implements the framework's window interface by turning each call into a host operation on the
 * GTK main thread. Setters first record the new state in a cache, where there is one for it, and
 * then queue the operation without waiting. Getters that ask GTK wait for its answer, and the
 * state flags and the size store it in the cache, which also serves as the fallback. The window's
 * id is looked up again for each operation. Two free functions beside the class set the launcher
 * badge and read the clock format.
 */
#include "ravu/native/linux/bridge/linux_window_host.hpp"

#include <climits>
#include <string>

#include <gio/gio.h>

#include "ravu/native/linux/bridge/host.hpp"
#include "ravu/native/linux/bridge/main_thread.hpp"
#include "ravu/native/linux/gtk/object.hpp"
#include "ravu/native/linux/gtk/owned.hpp"

namespace ravu::native {
namespace {

using runtime::Theme;

// Sizes arrive unsigned but GTK takes int; a larger value would turn negative in the cast.
constexpr std::uint32_t max_native_size = INT_MAX;

// The match is exact and case-sensitive; any other text, the empty one included, means the
// system's theme.
Theme theme_of(const std::string& text) {
  return text == "light" ? Theme::light : text == "dark" ? Theme::dark : Theme::system;
}

// A hint about the window, read and written from any thread without ordering.
template <class T>
class Cached {
 public:
  explicit Cached(T value) : value_(value) {}
  T get() const { return value_.load(std::memory_order_relaxed); }
  void set(T value) { value_.store(value, std::memory_order_relaxed); }

 private:
  std::atomic<T> value_;
};

class LinuxWindowHost final : public runtime::WindowHost {
 public:
  // The cache starts from the configuration so that getters have an answer before a window exists.
  // Sizes above the limit are clamped here: 3000000000 becomes 2147483647.
  LinuxWindowHost(const config::WindowConfig& settings, NativeIdCell native_id)
      : native_id_(std::move(native_id)),
        width_(static_cast<std::int32_t>(std::min(settings.width, max_native_size))),
        height_(static_cast<std::int32_t>(std::min(settings.height, max_native_size))),
        theme_(theme_of(settings.theme)),
        visible_(settings.visible),
        fullscreen_(settings.fullscreen),
        decorated_(settings.decorations),
        always_on_top_(settings.always_on_top),
        initially_visible_(settings.visible) {}

  // This stays the configured value; later shows and hides change only the cached visibility.
  bool initially_visible() override { return initially_visible_; }
  void show() override {
    // The cache changes before the operation is queued and also when there is no window to queue
    // it for, so a getter without a window reports the last request.
    visible_.set(true);
    queue(GtkShowWindow);
  }
  void hide() override {
    visible_.set(false);
    queue(GtkHideWindow);
  }
  void set_focus() override {
    // Focusing counts as showing and restoring the window, so both flags change with it.
    visible_.set(true);
    minimized_.set(false);
    queue(GtkSetWindowFocus);
  }
  void set_menu_visible(bool visible) override {
    queue([visible](int id) { GtkSetMenuBarVisible(id, visible); });
  }
  bool is_menu_visible() override { return read(GtkIsMenuBarVisible).value_or(false); }
  void set_theme(Theme theme) override {
    theme_.set(theme);
    // The enumerator's number crosses to the host, which reads 1 as light, 2 as dark and anything
    // else as the system's.
    queue([theme](int id) { GtkSetWindowTheme(id, static_cast<int>(theme)); });
  }
  // Answered from the cache alone, without waiting for the main thread.
  Theme get_theme() override { return theme_.get(); }
  void open_devtools() override { queue(GtkOpenDevTools); }
  void close_devtools() override { queue(GtkCloseDevTools); }
  void toggle_devtools() override { queue(GtkToggleDevTools); }
  void set_position(std::int32_t x, std::int32_t y) override {
    queue([x, y](int id) { GtkSetWindowPosition(id, x, y); });
  }
  void center() override { queue(GtkCenterWindow); }
  std::optional<std::pair<std::int32_t, std::int32_t>> position() override {
    // The result is nested: the outer optional is empty when the main thread gave no answer, the
    // inner one when GTK knows no position. The return flattens both to nothing.
    auto answer = read([](int id) -> std::optional<std::pair<std::int32_t, std::int32_t>> {
      int x = 0, y = 0;
      if (!GtkGetWindowPosition(id, &x, &y)) return std::nullopt;
      return std::pair(x, y);
    });
    return answer.value_or(std::nullopt);
  }
  std::optional<std::pair<std::uint32_t, std::uint32_t>> dimensions() override {
    auto answer = read([](int id) -> std::optional<std::pair<int, int>> {
      int width = 0, height = 0;
      if (!GtkGetWindowSize(id, &width, &height)) return std::nullopt;
      return std::pair(width, height);
    });
    // Only a complete answer without negative numbers replaces the cached size. Otherwise the last
    // known size is returned, so the result is never empty.
    if (answer && *answer && (*answer)->first >= 0 && (*answer)->second >= 0) {
      width_.set((*answer)->first);
      height_.set((*answer)->second);
    }
    return std::pair(static_cast<std::uint32_t>(std::max(width_.get(), 0)),
                     static_cast<std::uint32_t>(std::max(height_.get(), 0)));
  }
  bool is_minimized() override { return refresh(minimized_, GtkIsWindowMinimized); }
  bool is_maximized() override { return refresh(maximized_, GtkIsWindowMaximized); }
  bool is_fullscreen() override { return refresh(fullscreen_, GtkIsWindowFullscreen); }
  bool is_decorated() override { return refresh(decorated_, GtkIsWindowDecorated); }
  bool is_visible() override { return refresh(visible_, GtkIsWindowVisible); }
  void set_decorations(bool decorated) override {
    decorated_.set(decorated);
    queue([decorated](int id) { GtkSetWindowDecorations(id, decorated); });
  }
  void set_size(std::uint32_t width, std::uint32_t height) override {
    // An oversized request is dropped whole, before the cache changes, whereas the constructor
    // clamps.
    if (width > max_native_size || height > max_native_size) return;
    width_.set(static_cast<std::int32_t>(width));
    height_.set(static_cast<std::int32_t>(height));
    queue([width, height](int id) {
      GtkSetWindowSize(id, static_cast<int>(width), static_cast<int>(height));
    });
  }
  void maximize() override {
    maximized_.set(true);
    queue(GtkMaximizeWindow);
  }
  void set_fullscreen(bool on) override {
    fullscreen_.set(on);
    queue([on](int id) { GtkSetWindowFullscreen(id, on); });
  }
  bool geometry_intersects_display(std::int32_t, std::int32_t, std::uint32_t,
                                   std::uint32_t) override {
    return true;
  }
  void set_title(std::string_view title) override {
    // The title crosses as a NUL-terminated string, so an embedded NUL would cut it short; such a
    // title is ignored and the old one stays.
    if (title.contains('\0')) return;
    // The view may be gone by the time the main thread runs this, so the closure owns a copy.
    queue([text = std::string(title)](int id) { GtkSetWindowTitle(id, text.c_str()); });
  }
  void close() override {
    visible_.set(false);
    queue(GtkCloseWindow);
  }
  std::optional<bool> request_close() override {
    // The host answers 0 when the close was prevented, so false means still open, and nothing
    // means that no answer came.
    return read([](int id) { return GtkRequestWindowClose(id) != 0; });
  }
  void minimize() override {
    minimized_.set(true);
    queue(GtkMinimizeWindow);
  }
  // Without a window or an answer the window is taken to be minimizable, so the result always
  // holds a value.
  std::optional<bool> can_minimize() override { return read(GtkWindowCanMinimize).value_or(true); }
  void unminimize() override {
    minimized_.set(false);
    queue(GtkUnminimizeWindow);
  }
  void unmaximize() override {
    maximized_.set(false);
    queue(GtkUnmaximizeWindow);
  }
  void set_always_on_top(bool on) override {
    always_on_top_.set(on);
    queue([on](int id) { GtkSetWindowAlwaysOnTop(id, on); });
  }
  bool is_always_on_top() override { return always_on_top_.get(); }
  void start_dragging() override { queue(GtkStartDragging); }
  void set_min_size(std::uint32_t width, std::uint32_t height) override {
    if (width > max_native_size || height > max_native_size) return;
    queue([width, height](int id) {
      GtkSetWindowMinSize(id, static_cast<int>(width), static_cast<int>(height));
    });
  }
  void set_max_size(std::uint32_t width, std::uint32_t height) override {
    if (width > max_native_size || height > max_native_size) return;
    queue([width, height](int id) {
      GtkSetWindowMaxSize(id, static_cast<int>(width), static_cast<int>(height));
    });
  }
  void set_parent(std::int32_t parent) override {
    if (parent < 0) return;
    queue([parent](int id) { GtkSetWindowParent(id, parent); });
  }
  void show_when_ready(std::optional<std::uint32_t> timeout_ms) override {
    visible_.set(true);
    // No timeout is passed on as 0, and one beyond int's range is capped rather than refused.
    int timeout = static_cast<int>(std::min(timeout_ms.value_or(0), max_native_size));
    queue([timeout](int id) { GtkShowWindowWhenReady(id, timeout); });
  }
  void adopt_child_window(std::shared_ptr<process::Child> child) override {
    // The closure shares ownership of the child, which keeps it alive until the queued operation
    // has run or been destroyed.
    queue([child = std::move(child)](int id) { GtkAdoptChildWindow(id, child); });
  }
  void release_child_window(std::int32_t pid) override {
    queue([pid](int id) { GtkReleaseChildWindow(id, pid); });
  }

 private:
  // Queues the operation with the window's id; nothing while there is no GTK window.
  template <class F>
  void queue(F operation) {
    int id = native_id_->load();
    // Creation answers 0 or -1 when it gave no window, so only positive ids count. The operation
    // is dropped, not kept until an id arrives.
    if (id <= 0) return;
    // The id is fixed now but used later; should the window be gone by then, the host ignores the
    // unknown id.
    dispatch([operation = std::move(operation), id] { operation(id); });
  }

  // The operation's answer from the main thread; nothing without a GTK window or an answer.
  template <class F>
  auto read(F operation) -> std::optional<std::invoke_result_t<F&, int>> {
    int id = native_id_->load();
    if (id <= 0) return std::nullopt;
    return query_main([operation = std::move(operation), id] { return operation(id); });
  }

  // Stores a fresh answer in the cache, then returns the cache. Without an answer the last known
  // or requested value stands: after maximize() with no window, is_maximized() gives true.
  template <class F>
  bool refresh(Cached<bool>& field, F operation) {
    if (auto answer = read(operation)) field.set(*answer);
    return field.get();
  }

  // Shared with whoever sets the id, so an id stored after construction is seen by the next
  // operation.
  NativeIdCell native_id_;
  Cached<std::int32_t> width_, height_;
  Cached<Theme> theme_;
  Cached<bool> visible_, minimized_{false}, maximized_{false}, fullscreen_, decorated_,
      always_on_top_;
  const bool initially_visible_;
};

struct UnrefSchema {
  void operator()(GSettingsSchema* schema) const noexcept { g_settings_schema_unref(schema); }
};

}  // namespace

std::shared_ptr<runtime::WindowHost> new_window_host(const config::WindowConfig& settings,
                                                     NativeIdCell native_id) {
  return std::make_shared<LinuxWindowHost>(settings, std::move(native_id));
}

int set_badge(std::int64_t count, bool visible) {
  // The fallback 1 is also the host's status for having no application.
  return query_main([count, visible] { return ravu_linux_set_badge(count, visible); }).value_or(1);
}

bool uses_12_hour_clock() {
  auto* source = g_settings_schema_source_get_default();
  if (source == nullptr) return false;
  // GSettings ends the process when a schema or key is missing, so both are looked up before they
  // are used. TRUE extends the search to the parent sources.
  std::unique_ptr<GSettingsSchema, UnrefSchema> schema(
      g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE));
  if (!schema || !g_settings_schema_has_key(schema.get(), "clock-format")) return false;
  auto settings = gtk::Ref<GSettings>::adopt(g_settings_new_full(schema.get(), nullptr, nullptr));
  if (!settings) return false;
  // GLib returns a newly allocated string, which the wrapper releases.
  gtk::Text format(g_settings_get_string(settings.get(), "clock-format"));
  return format && std::string_view(format.get()) == "12h";
}

}  // namespace ravu::native
