#include <chrono>
#include <format>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include "platform/tests/support/results.hpp"
#include "ravu/core/host/isolation_bridge.js.hpp"
#include "ravu/core/host/page_bridge.js.hpp"
#include "ravu/core/host/page_script.hpp"
#include "ravu/core/runtime/transport.hpp"
#include "ravu/core/security/isolation.hpp"
#include "ravu/native/linux/gtk/object.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/display.hpp"
#include "ravu/native/linux/tests/support/page_value.hpp"

// The scripts that the host puts in every page, run in a real web view: the bridge, leaving
// through the isolation frame that signs each message, and the lifecycle prelude.
namespace ravu::native::testing {
namespace {

using namespace std::chrono_literals;
using gtk::Ref;

constexpr std::string_view kPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"></head><body><p>page</p></body></html>";

transport::IsolationKey test_key() {
  transport::IsolationKey key{};
  for (std::size_t at = 0; at < key.size(); ++at) key[at] = static_cast<char>(at * 7 + 3);
  return key;
}

class PageScripts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ensure_display(); }

  // Loads the page with the bridge, through the isolation frame when asked, and the prelude.
  void load(bool isolation) {
    context_ = Ref<WebKitWebContext>::adopt(webkit_web_context_new());
    webkit_web_context_register_uri_scheme(context_.get(), "ravu", serve_page, &page_, nullptr);
    auto content = Ref<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    webkit_user_content_manager_register_script_message_handler(content.get(), "__ravu__", nullptr);
    g_signal_connect(content.get(), "script-message-received::__ravu__", G_CALLBACK(received),
                     &messages_);
    std::string bridge(embedded::page_bridge_js);
    if (isolation) bridge = std::string(embedded::isolation_bridge_js) + bridge;
    auto script = platform::must(host::injected_bridge(bridge, true, "", false, ""));
    auto* user_script =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content.get(), user_script);
    webkit_user_script_unref(user_script);
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                         "user-content-manager", content.get(), nullptr));
    window_ = Ref<GtkWindow>::share(GTK_WINDOW(gtk_window_new()));
    gtk_window_set_default_size(window_.get(), 320, 240);
    gtk_window_set_child(window_.get(), GTK_WIDGET(view_));
    gtk_window_present(window_.get());

    page_ = isolation ? isolation::inject_isolation_frame(
                            kPage, std::string_view(key_.data(), key_.size()))
                      : std::string(kPage);
    webkit_web_view_load_uri(view_, "ravu://app/index.html");
    ASSERT_TRUE(wait_until([&] { return !webkit_web_view_is_loading(view_); }, 20s));
  }

  void TearDown() override {
    if (window_) gtk_window_destroy(window_.get());
  }

  static void serve_page(WebKitURISchemeRequest* request, gpointer data) {
    const auto& page = *static_cast<std::string*>(data);
    auto stream = Ref<GInputStream>::adopt(g_memory_input_stream_new_from_data(
        g_memdup2(page.data(), page.size()), static_cast<gssize>(page.size()), g_free));
    webkit_uri_scheme_request_finish(request, stream.get(), static_cast<gint64>(page.size()),
                                     "text/html");
  }

  static void received(WebKitUserContentManager*, JSCValue* value, gpointer data) {
    char* text = jsc_value_to_string(value);
    static_cast<std::vector<std::string>*>(data)->emplace_back(text);
    g_free(text);
  }

  std::string run(const std::string& script) { return page_value(view_, script); }

  // What the native side makes of each message the page posted (of those whose text holds
  // `about`): the envelope's text when its signature holds, else the refusal.
  std::vector<std::string> verdicts(std::string_view about = "") {
    std::vector<std::string> out;
    for (const auto& text : messages_) {
      if (text.find(about) == std::string::npos) continue;
      auto outer = json::parse(text);
      if (!outer) {
        out.push_back("not JSON");
        continue;
      }
      auto inner = transport::unwrap_isolation(key_, *outer);
      out.push_back(inner ? json::write(*inner) : inner.error().text());
    }
    return out;
  }

  bool has_verdict(std::string_view part) {
    for (const auto& verdict : verdicts()) {
      if (verdict.find(part) != std::string::npos) return true;
    }
    return false;
  }

  transport::IsolationKey key_ = test_key();
  std::string page_;
  std::vector<std::string> messages_;
  Ref<WebKitWebContext> context_;
  WebKitWebView* view_ = nullptr;
  Ref<GtkWindow> window_;
};

TEST_F(PageScripts, TheFrameSignsThePagesMessagesAndForgedOnesAreRefused) {
  ASSERT_NO_FATAL_FAILURE(load(true));
  run("window.__ravu.invoke('probe:ping', {n: 1}); return true");
  ASSERT_TRUE(wait_until([&] { return has_verdict(R"("cmd":"probe:ping")"); }, 10s))
      << ::testing::PrintToString(verdicts());

  // The page's own post, past the frame, carries no signature; one signed with another key fails.
  run(R"(window.webkit.messageHandlers.__ravu__.postMessage(JSON.stringify(
           {type: 'ravu_invoke', data: {id: 1, cmd: 'probe:forged', params: {}}})); return true)");
  run(R"(window.webkit.messageHandlers.__ravu__.postMessage(JSON.stringify({
           __isolation_hmac: '00'.repeat(32),
           __isolation_payload: JSON.stringify({type: 'ravu_invoke', data: {id: 2,
             cmd: 'probe:forged', params: {}}})})); return true)");
  ASSERT_TRUE(wait_until([&] { return verdicts("forged").size() == 2; }, 10s));
  EXPECT_EQ(verdicts("forged"), (std::vector<std::string>{"isolation: missing HMAC",
                                                          "isolation: HMAC verification failed"}));
}

TEST_F(PageScripts, ThePreludeKeepsTheLifecycleAndPassesItsEventsToThePage) {
  ASSERT_NO_FATAL_FAILURE(load(true));
  ASSERT_TRUE(wait_until([&] { return run("window.__ravu_lifecycle.ready") == "true"; }, 10s));
  EXPECT_EQ(run("window.__ravu_lifecycle.foreground"), "true");
  run(R"(window.seen = [];
         window.__ravu.listen('lifecycle:background', () => window.seen.push('background'));
         window.__ravu.listen('lifecycle:foreground', () => window.seen.push('foreground'));
         return true)");
  // The host delivers events by evaluating this call in the page.
  run("window.__ravu_dispatch_event('lifecycle:background', {}); return true");
  EXPECT_EQ(run("window.__ravu_lifecycle.foreground"), "false");
  run("window.__ravu_dispatch_event('lifecycle:foreground', {}); return true");
  EXPECT_EQ(run("window.__ravu_lifecycle.foreground"), "true");
  EXPECT_EQ(run("window.seen"), R"(["background","foreground"])");
  // Its listening went out signed, as every message does.
  EXPECT_TRUE(wait_until([&] { return has_verdict(R"("cmd":"event:listen")"); }, 10s))
      << ::testing::PrintToString(verdicts());
}

// The frame is initialised once, by the page's bridge: a second initialisation, whose port the
// page would then hold, is ignored, so nothing posted on that port is signed.
TEST_F(PageScripts, TheFrameTakesOneInitialisationAndIgnoresAPortOfferedAfterIt) {
  ASSERT_NO_FATAL_FAILURE(load(true));
  run("window.__ravu.invoke('probe:first', {}); return true");
  ASSERT_TRUE(wait_until([&] { return has_verdict(R"("cmd":"probe:first")"); }, 10s));
  // The offer must have been made: a script that threw would leave nothing to ignore.
  ASSERT_EQ(run(R"(var channel = new MessageChannel();
         document.getElementById('__ravu_isolation__').contentWindow.postMessage(
             {__ravu_isolation_init: true}, '*', [channel.port2]);
         channel.port1.postMessage({__ravu_isolation: true, payload: {type: 'ravu_invoke',
             data: {id: 9, cmd: 'probe:offered', params: {}}}});
         return true)"),
            "true");
  // Two rounds through the frame's own port, each signed after the offered port's message came.
  for (auto cmd : {"probe:after", "probe:last"}) {
    run(std::format("window.__ravu.invoke('{}', {{}}); return true", cmd));
    ASSERT_TRUE(wait_until([&] { return has_verdict(std::format(R"("cmd":"{}")", cmd)); }, 10s));
  }
  EXPECT_TRUE(verdicts("offered").empty()) << ::testing::PrintToString(verdicts("offered"));
}

// Without the frame the bridge posts each message as its JSON text to the native handler.
TEST_F(PageScripts, WithoutIsolationTheBridgePostsEachMessageAsItsText) {
  ASSERT_NO_FATAL_FAILURE(load(false));
  run("window.__ravu.invoke('probe:ping', {n: 1}); return true");
  auto sent = [&] {
    for (const auto& text : messages_) {
      if (text.find("probe:ping") != std::string::npos) return json::parse(text);
    }
    return platform::Result<json::Value>(platform::fail("nothing posted"));
  };
  ASSERT_TRUE(wait_until([&] { return sent().has_value(); }, 10s));
  auto message = platform::must(sent());
  EXPECT_EQ(message.at("type"), json::Value("ravu_invoke"));
  EXPECT_EQ(message.at("data").at("cmd"), json::Value("probe:ping"));
  EXPECT_EQ(json::write(message.at("data").at("params")), R"({"n":1})");
  EXPECT_TRUE(message.at("data").at("id").is_number());
}

}  // namespace
}  // namespace ravu::native::testing
