// The main window's everyday road, driven with real keys in the real program against the demo
// service, on an X server of its own; what the keys did is read back from the service.

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gio/gio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/src/files.hpp"
#include "platform/src/json/value.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "tests/program/quit_faults.hpp"

namespace zarno {
namespace {

// Starts the service, signs a data folder of its own in to it, opens the program, presses the
// keys of each step and saves the service's answer to the step's request under the step's name;
// then a second launch quits the program, whose exit status is saved as "status".
constexpr const char* kScript = R"(
"$DEMO_SERVICE" --port 0 --data "$PLACE/service" --token "$TOKEN" >"$PLACE/service.log" 2>&1 &
service=$!
trap 'kill "$service" 2>/dev/null' EXIT
for _ in $(seq 600); do
  url=$(grep -m1 -o 'http://127\.0\.0\.1:[0-9]*' "$PLACE/service.log") && break
  sleep 0.2
done
folder=$XDG_DATA_HOME/com.bostrel.zarno
mkdir -p "$folder"
printf '{"url":"%s","issuer":"%s","clientId":"zarno-desktop","access":"%s","refresh":null,"expires":4102444800000}' \
  "$url" "$url" "$TOKEN" >"$folder/session.json"
export ZARNO_SERVICE_URL=$url ZARNO_SIGN_IN_URL=$url
get() { curl -s -H "Authorization: Bearer $TOKEN" "$url$2" >"$PLACE/$1.json"; }
"$ZARNO_PROGRAM" 2>"$PLACE/errors" &
zarno=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Zarno$' | head -1)
[ -n "$window" ] || exit 1
sleep 5
get before /workflow/views/inbox
get drafts-before /drafts
xdotool key j Return; sleep 3
get opened /workflow/views/inbox
xdotool key BackSpace; sleep 12
get trashed /workflow/views/inbox
xdotool key c; sleep 4; xdotool key Escape; sleep 3
get drafts-after /drafts
timeout 30 "$ZARNO_PROGRAM" com.zarno:/quit 2>"$PLACE/quit-errors"
wait "$zarno"
echo $? >"$PLACE/status"
exit 0
)";

class MainRoad : public ::testing::Test {
 protected:
  // Runs the script; false when the program opened no window.
  bool drive() {
    std::filesystem::create_directories(home_ / "service");
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
    const auto set = [&](const char* name, const std::string& value) {
      g_subprocess_launcher_setenv(launcher, name, value.c_str(), true);
    };
    set("ZARNO_PROGRAM", ZARNO_PROGRAM);
    set("DEMO_SERVICE", ZARNO_DEMO_SERVICE);
    set("PLACE", home_.path().string());
    set("TOKEN", "road-token-0123456789abcdef0123456789abcdef");
    set("XDG_DATA_HOME", (home_ / "data").string());
    set("XDG_CONFIG_HOME", (home_ / "config").string());
    set("TMPDIR", home_.path().string());
    g_subprocess_launcher_unsetenv(launcher, "WAYLAND_DISPLAY");
    GError* error = nullptr;
    GSubprocess* process =
        g_subprocess_launcher_spawn(launcher, &error, "xvfb-run", "-a", "-s",
                                    "-screen 0 1600x1000x24", "sh", "-c", kScript, nullptr);
    g_object_unref(launcher);
    if (process == nullptr) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
      return false;
    }
    const bool ran = g_subprocess_wait_check(process, nullptr, nullptr);
    g_object_unref(process);
    return ran;
  }

  // A saved answer of the service.
  json::Value answer(const std::string& name) const {
    auto text = platform::files::read(home_ / (name + ".json"));
    EXPECT_TRUE(text) << name;
    auto parsed = json::parse(text ? *text : "null");
    EXPECT_TRUE(parsed) << name << ": " << (text ? *text : "");
    return parsed ? *parsed : json::Value(nullptr);
  }

  // The inbox rows of an answer: message id to whether it is unread, and the ids in order.
  std::pair<std::map<std::string, bool>, std::vector<std::string>> inbox(const std::string& name) {
    std::map<std::string, bool> unread;
    std::vector<std::string> order;
    const auto value = answer(name);
    if (const auto* page = value.if_object(); page != nullptr && page->contains("rows")) {
      for (const auto& row : page->at("rows").as_array()) {
        const auto& fields = row.as_object();
        std::string id(fields.at("message_id").as_string());
        unread[id] = fields.at("unread").as_bool();
        order.push_back(id);
      }
    }
    return {unread, order};
  }

  platform::TempDir home_;
};

TEST_F(MainRoad, EnterReadsTheRowBackspaceTrashesItAndAnAbandonedMessageLeavesNoDraft) {
  ASSERT_TRUE(drive()) << platform::files::read(home_ / "errors").value_or("");
  const auto [before, order] = inbox("before");
  ASSERT_GE(order.size(), 3u);
  const auto& second = order[1];
  ASSERT_TRUE(before.at(second));

  // j then Enter opens the second row, which is seen.
  const auto opened = inbox("opened").first;
  ASSERT_TRUE(opened.contains(second));
  EXPECT_FALSE(opened.at(second));
  EXPECT_TRUE(opened.at(order[0]));

  // Backspace trashes the thread being read once its undo time is over.
  const auto trashed = inbox("trashed").first;
  EXPECT_FALSE(trashed.contains(second));
  EXPECT_EQ(trashed.size(), order.size() - 1);

  // c opens a new message; Escape closes it untouched, keeping no draft.
  EXPECT_EQ(answer("drafts-after"), answer("drafts-before"));

  // The quit asked for by the second launch is clean.
  const auto errors = platform::files::read(home_ / "errors").value_or("");
  EXPECT_EQ(platform::files::read(home_ / "status").value_or(""), "0\n") << errors;
  EXPECT_THAT(quit_faults(errors), ::testing::IsEmpty()) << errors;
  EXPECT_TRUE(errors.contains("ravu clean shutdown")) << errors;
}

}  // namespace
}  // namespace zarno
