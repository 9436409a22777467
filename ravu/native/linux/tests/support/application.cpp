/*
 * Runs a test body from a one-shot idle callback inside the host's application loop, and offers
 * waiting helpers that iterate the default main context from within that body. The hold taken
 * before the loop starts is paired with the release after the body.
 */
#include "ravu/native/linux/tests/support/application.hpp"

#include <gtest/gtest.h>

#include "ravu/native/linux/bridge/host.hpp"
#include "ravu/native/linux/bridge/state.hpp"
#include "ravu/native/linux/tests/support/display.hpp"
#include "ravu/native/linux/tests/support/framework.hpp"

namespace ravu::native::testing {

void run_application(const std::function<void()>& body, const std::vector<std::string>& arguments) {
  ensure_display();
  reset_framework();
  clear_log();
  // Each body starts as a newly started process would, whatever ran before it in this one.
  host().activated_once = false;
  ASSERT_TRUE(GtkApplicationLoad(application_id));
  // Held for the body, so that the application does not end before it has run.
  auto* app = G_APPLICATION(host().application.get());
  g_application_hold(app);
  struct Run {
    const std::function<void()>* body;
    GApplication* app;
  } run{&body, app};
  // The callback gets a pointer to a local, so this frame must still exist when the loop runs it.
  g_idle_add_once(
      [](gpointer data) {
        auto& run = *static_cast<Run*>(data);
        (*run.body)();
        // Walks a copy of the ids, so closing a window may change the registry during the loop.
        for (int id : registered_windows()) GtkCloseWindow(id);
        g_application_release(run.app);
        GtkApplicationQuit();
      },
      &run);
  std::vector<std::string> owned{"ravu-test"};
  owned.insert(owned.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(owned.size());
  // The pointers lead into the strings of owned, which must not change from here on.
  for (auto& argument : owned) argv.push_back(argument.data());
  argv.push_back(nullptr);
  GtkRunApplication(argv.data());
  GtkReleaseApplication();
}

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Never blocks in the context, as a quiet loop would then overrun the deadline; it sleeps a
    // millisecond when nothing was ready.
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

void pump(std::chrono::milliseconds time) {
  wait_until([] { return false; }, time);
}

std::vector<int> registered_windows() {
  std::vector<int> ids;
  ids.reserve(host().window_count);
  for (int slot = 0; slot < host().window_count; ++slot) ids.push_back(host().windows[slot]->id);
  return ids;
}

}  // namespace ravu::native::testing
