/*
 * Adapts the framework's platform interface to the functions of the GTK host. The adapter has no
 * fields: application, window and tray state stays behind the functions it calls, and windows are
 * named by number. The methods mostly turn C++ arguments into the C forms those functions take;
 * request_stop and run_on_main also go through query_main to reach the main thread. run passes
 * such an adapter to the framework's run routine.
 */
#include "ravu/native/linux/host/gtk_platform.hpp"

#include <string>
#include <vector>

#include "ravu/native/linux/bridge/host.hpp"
#include "ravu/native/linux/bridge/linux_window_host.hpp"
#include "ravu/native/linux/bridge/main_thread.hpp"
#include "ravu/native/linux/nodes/apply.hpp"
#include "ravu/native/linux/tray/status_notifier.hpp"

namespace ravu::native {
namespace {

class GtkPlatform final : public host::NativePlatform {
 public:
  bool load_application(std::string_view identifier) override {
    std::string id(identifier);
    // The C call reads up to the first NUL, so an identifier of "ab", NUL, "c" would load as "ab";
    // it is refused instead.
    if (id.size() != identifier.size() || id.find('\0') != std::string::npos) return false;
    return GtkApplicationLoad(id.c_str());
  }

  void run_application(const std::vector<std::string>& arguments) override {
    // The argument vector needs writable char pointers, so they point into this copy, which lives
    // until GtkRunApplication returns.
    std::vector<std::string> owned = arguments;
    std::vector<char*> argv;
    argv.reserve(owned.size());
    for (auto& argument : owned) argv.push_back(argument.data());
    // A C argument vector ends with a null pointer; no count is passed.
    argv.push_back(nullptr);
    GtkRunApplication(argv.data());
  }

  bool handed_over() const override { return GtkApplicationWasRemote(); }

  void release_application() override {
    // The loop has ended, so the tray's removal could not be posted any more.
    if (GtkHasTrayIcon()) GtkRemoveTrayIcon();
    GtkReleaseApplication();
  }

  void request_stop() override {
    // The lambda returns true only because query_main carries a result back; here that result is
    // dropped.
    static_cast<void>(query_main([] {
      GtkApplicationQuit();
      return true;
    }));
  }

  bool dispatch(std::move_only_function<void()> work) override {
    // Qualified, because the plain name would find this member first and call it again. The same
    // holds for new_window_host, set_badge and uses_12_hour_clock below.
    return native::dispatch(std::move(work));
  }

  bool run_on_main(std::move_only_function<void()> work) override {
    // The value itself says nothing; its presence does: an empty result from query_main is
    // reported as false. The lambda is mutable because calling the moved-in work changes it.
    return query_main([work = std::move(work)]() mutable {
             work();
             return true;
           })
        .has_value();
  }

  std::shared_ptr<runtime::WindowHost> new_window_host(const config::WindowConfig& settings,
                                                       host::NativeIdCell native_id) override {
    return native::new_window_host(settings, std::move(native_id));
  }

  int create_web_window(const host::WebWindowParams& p) override {
    // The arguments go by position, and two neighbours of one type can change places without a
    // compile error, so keep them in the order of the declaration.
    return GtkCreateWindow(p.x, p.y, static_cast<int>(p.width), static_cast<int>(p.height), p.title,
                           p.page_script, p.decorations, p.transparent, p.resizable,
                           p.shown_at_once, p.titlebar_overlay, p.titlebar_overlay_height,
                           p.devtools, p.clipboard_access, p.popups, p.background);
  }

  int create_native_window(const host::NativeWindowParams& p) override {
    return GtkCreateNativeWindow(p.x, p.y, static_cast<int>(p.width), static_cast<int>(p.height),
                                 p.title, p.decorations, p.resizable, p.titlebar_overlay,
                                 p.background, p.icon, p.generation);
  }

  void load_url(int window, const char* url) override { GtkLoadURL(window, url); }
  void configure_tray_window(int window) override { GtkConfigureTrayWindow(window); }
  void evaluate_script(int window, const char* script) override {
    GtkEvaluateJavaScriptFromAnyThread(window, script);
  }

  void apply_native_batch(int window, const char* batch) override {
    GtkNativeUIApply(window, batch);
  }

  int set_badge(std::int64_t count, bool visible) override {
    return native::set_badge(count, visible);
  }
  bool uses_12_hour_clock() override { return native::uses_12_hour_clock(); }

  void create_tray_icon(const char* id, int item_is_menu, const char* tooltip,
                        const char* icon) override {
    // The id and the item-is-menu setting are stored first, so that they are in place when the
    // icon is created.
    GtkSetTrayId(id);
    GtkSetTrayItemIsMenu(item_is_menu);
    GtkCreateTrayIcon(tooltip, icon);
  }
  void set_tray_icon(const char* icon) override { GtkSetTrayIcon(icon); }
  void set_tray_menu(const char* menu) override { GtkSetTrayMenu(menu); }
  void set_tray_tooltip(const char* tooltip) override { GtkSetTrayTooltip(tooltip); }
  void remove_tray_icon() override { GtkRemoveTrayIcon(); }
  bool prefers_dark_theme() override { return GtkIsDarkMode(); }
  void toggle_tray_window(int window) override { GtkToggleTrayWindow(window); }
  void show_context_menu(int window, std::uint64_t key, const char* menu) override {
    GtkShowContextMenu(window, key, menu);
  }
};

}  // namespace

std::shared_ptr<host::NativePlatform> gtk_platform() { return std::make_shared<GtkPlatform>(); }

Result<void> run(host::RunOptions options) { return host::run(std::move(options), gtk_platform()); }

}  // namespace ravu::native
