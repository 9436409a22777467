#include <csignal>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "ravu/core/runtime/child_process.hpp"
#include "ravu/native/linux/bridge/host.hpp"
#include "ravu/native/linux/bridge/state.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

using namespace std::chrono_literals;

// A stand-in dialog program that runs and never shows a window; killed and waited for at the end.
class WindowlessProgram {
 public:
  WindowlessProgram() {
    const char* argv[] = {"sleep", "600", nullptr};
    GPid pid = 0;
    if (g_spawn_async(nullptr, const_cast<char**>(argv), nullptr,
                      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                      nullptr, nullptr, &pid, nullptr)) {
      child_ = std::make_shared<process::Child>(pid);
    }
  }
  ~WindowlessProgram() {
    if (child_ == nullptr) return;
    ::kill(child_->pid(), SIGKILL);
    ::waitpid(child_->pid(), nullptr, 0);
  }
  WindowlessProgram(const WindowlessProgram&) = delete;
  WindowlessProgram& operator=(const WindowlessProgram&) = delete;

  const std::shared_ptr<process::Child>& child() const { return child_; }

 private:
  std::shared_ptr<process::Child> child_;
};

// Keys typed after a dialog program started wait for its window only a short while: when it never
// comes, they act in the window they were typed in, in order, and the keys after them are not
// kept at all.
TEST(DialogWindows, KeysWaitOnlyAShortWhileForADialogWindowThatNeverComes) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of({kRootOp, create_op(1, 0, "column", "{}"),
                         create_op(2, 1, "text-field", "{}", R"("id":"note")")}));
    ASSERT_TRUE(driver.wait_shown());
    auto* field = driver.find("note")->inner.get();
    gtk_widget_grab_focus(field);
    const auto text = [&] { return std::string(gtk_editable_get_text(GTK_EDITABLE(field))); };
    WindowlessProgram program;
    ASSERT_NE(program.child(), nullptr);
    GtkAdoptChildWindow(driver.id(), program.child());
    ASSERT_TRUE(driver.press_keys("a b"));
    EXPECT_TRUE(driver.wait_for([&] { return text() == "ab"; }, 10s)) << text();
    // A key now either goes straight to the field or is kept again: whichever comes first shows.
    const auto& kept = find_window(driver.id())->keys_before_dialog;
    ASSERT_TRUE(driver.press_keys("c"));
    ASSERT_TRUE(driver.wait_for([&] { return !kept.empty() || text() == "abc"; }));
    EXPECT_TRUE(kept.empty());
    EXPECT_EQ(text(), "abc");
  });
}

}  // namespace
}  // namespace ravu::native::testing
