/*
 * Drives real web windows through the Gtk bridge calls and checks what crosses between page and
 * native side: posted messages, served assets, navigation, new-window links, title bar sizes and
 * drag rectangles. Each body runs inside run_application, since loads, scripts and deliveries
 * finish only while the main loop turns, which wait_until and pump see to. Most tests start with
 * open_page, send with post, and read back through delivered what reached the framework. The
 * assets and answers a test sets on framework() decide what the page may load or send, so they
 * have to be in place before the step that depends on them.
 */
#include <thread>

#include <gtest/gtest.h>

#include "ravu/native/linux/bridge/host.hpp"
#include "ravu/native/linux/bridge/state.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/display.hpp"
#include "ravu/native/linux/tests/support/framework.hpp"

namespace ravu::native::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* page_uri = "ravu://app/index.html";

// A web window showing the served page, with a start-up script so that its page holds a token.
int open_page(bool visible = true) {
  // The scheme serves from this map, so the entry has to exist before GtkLoadURL asks for it.
  framework().assets[page_uri] = {"<html><body>page</body></html>", "text/html"};
  int id = GtkCreateWindow(0, 0, 400, 300, "web", "window.started = true;", true, false, true,
                           visible, false, 0, false, false, false, nullptr);
  // EXPECT and not ASSERT: a failing ASSERT returns without a value, which a function returning
  // int can't do.
  EXPECT_GT(id, 0);
  GtkLoadURL(id, page_uri);
  // GtkLoadURL only starts the load. Waiting here lets callers run scripts at once that need the
  // document and its token.
  EXPECT_TRUE(wait_until([&] { return find_window(id)->content_ready; }, 20s));
  return id;
}

// Posts the text (a JavaScript expression) to the page's IPC handler.
void post(int id, const std::string& expression, const char* handler = "__ravu__") {
  // The expression goes in unquoted, so the page evaluates it. A text message needs its own
  // quotes: '{"n":2}' posts a string, while {"n":2} without them posts an object.
  auto script =
      std::format("window.webkit.messageHandlers.{}.postMessage({});", handler, expression);
  GtkEvaluateJavaScript(id, script.c_str());
}

// Payloads of the "js" calls recorded for this window only, so that counts stay right when a test
// has several windows open.
std::vector<std::string> delivered(int id) {
  std::vector<std::string> messages;
  for (const auto& call : framework().of("js")) {
    if (call.window == id) messages.push_back(call.payload);
  }
  return messages;
}

// The two accepted messages come first and every later one must be blocked, so the count of 2 at
// the end covers all the refusals together.
TEST(WebView, OnlyMessagesWithTheWindowsTokenFromAnAllowedOriginPass) {
  run_application([] {
    int id = open_page();
    clear_log();
    post(id, R"('{"__ravuIpcToken":"' + window.__ravu_ipc_token + '","n":1}')");
    ASSERT_TRUE(wait_until([&] { return delivered(id).size() == 1; }));
    // The payload arrives unchanged, with the token still in it. The doubled braces are
    // std::format's way to write single ones.
    EXPECT_EQ(delivered(id)[0],
              std::format(R"({{"__ravuIpcToken":"{}","n":1}})", find_window(id)->ipc_token));

    // Escaped inside an inner JSON string, the token still counts.
    post(id,
         R"(JSON.stringify({inner: JSON.stringify({__ravuIpcToken: window.__ravu_ipc_token})}))");
    ASSERT_TRUE(wait_until([&] { return delivered(id).size() == 2; }));

    struct Blocked {
      std::string expression, warning;
    };
    // The first text has no token. The second has the right one but a space after the colon, which
    // shows that the compact form JSON.stringify writes is expected. The third posts an object
    // where a string is needed.
    std::vector<Blocked> blocked{
        {R"('{"n":2}')", "[ravu] IPC message blocked: missing IPC token"},
        {R"('{"__ravuIpcToken": "' + window.__ravu_ipc_token + '"}')",
         "[ravu] IPC message blocked: missing IPC token"},
        {R"({"__ravuIpcToken": window.__ravu_ipc_token})",
         "[ravu] IPC message blocked: invalid message payload"},
    };
    for (const auto& [expression, warning] : blocked) {
      // The first two cases share a warning, so without clearing, the second would pass on the
      // line left by the first.
      clear_log();
      post(id, expression);
      EXPECT_TRUE(wait_until([&] { return logged_contains(warning); })) << expression;
    }
    // With every origin refused, even a message carrying the right token is blocked, and the
    // warning names the page's address.
    framework().ipc_origin_allowed = [](const std::string&) { return false; };
    clear_log();
    post(id, R"('{"__ravuIpcToken":"' + window.__ravu_ipc_token + '"}')");
    EXPECT_TRUE(wait_until([&] {
      return logged_contains(std::format("[ravu] IPC message blocked from origin: {}", page_uri));
    }));
    // A blocked message leaves nothing to wait for, so the loop turns a little longer to let a
    // wrong delivery show itself before the count.
    pump(100ms);
    EXPECT_EQ(delivered(id).size(), 2u);
  });
}

TEST(WebView, ScriptsFromOtherThreadsRunInThePage) {
  run_application([] {
    int id = open_page();
    // The join holds up the main thread, so the loop can't turn until the worker ends. The call
    // therefore has to queue its script and return; if it waited for the page, both threads would
    // hang.
    std::thread([id] {
      GtkEvaluateJavaScriptFromAnyThread(
          id,
          "window.webkit.messageHandlers.__ravu__.postMessage("
          "'{\"__ravuIpcToken\":\"' + window.__ravu_ipc_token + '\",\"from\":\"worker\"}');");
      // A null script has to be tolerated from a worker too, and adds no message: exactly one is
      // expected below.
      GtkEvaluateJavaScriptFromAnyThread(id, nullptr);
    }).join();
    EXPECT_TRUE(wait_until([&] { return delivered(id).size() == 1; }));
    EXPECT_TRUE(delivered(id)[0].contains(R"("from":"worker")"));
  });
}

TEST(WebView, AnotherWindowsTokenIsBlocked) {
  run_application([] {
    // Both windows show the same page from the same origin, so the token is the only thing that
    // tells their messages apart.
    int a = open_page(), b = open_page();
    EXPECT_NE(find_window(a)->ipc_token, find_window(b)->ipc_token);
    EXPECT_EQ(find_window(a)->ipc_token.size(), 32u);
    clear_log();
    // The token of window a is written into the text as a literal, because the page in b can read
    // only its own from window.__ravu_ipc_token.
    auto foreign = std::format(R"('{{"__ravuIpcToken":"{}"}}')", find_window(a)->ipc_token);
    post(b, foreign);
    // Waiting for the warning first gives the empty check its meaning: by then the message has
    // been handled.
    EXPECT_TRUE(wait_until(
        [&] { return logged_contains("[ravu] IPC message blocked: missing IPC token"); }));
    EXPECT_TRUE(delivered(b).empty());
  });
}

TEST(WebView, TheSchemeServesAssetsWithTheirStatusAndHeaders) {
  run_application([] {
    int id = open_page();
    // The true at the end is what brings Cache-Control: no-store in the answer. The next asset has
    // false there and no type, so it comes back without that header and as
    // application/octet-stream.
    framework().assets["ravu://app/fresh.json"] = {"{}", "application/json", std::nullopt, 200,
                                                   true};
    framework().assets["ravu://app/raw"] = {"x", std::nullopt, "default-src 'none'", 200, false};
    // This message takes index 0, so the report of the probes is found at index 1.
    post(id, R"('{"__ravuIpcToken":"' + window.__ravu_ipc_token + '"}')");
    // A header that isn't there reads as null, which join writes as empty text, so the raw asset
    // gives 200|application/octet-stream||default-src 'none'. Each probe catches its own error,
    // otherwise the missing asset would reject Promise.all and no report would be posted.
    auto report = R"(
      async function probe(url) {
        try {
          const r = await fetch(url);
          return [r.status, r.headers.get('Content-Type'), r.headers.get('Cache-Control'),
                  r.headers.get('Content-Security-Policy')].join('|');
        } catch (e) { return 'failed'; }
      }
      Promise.all(['ravu://app/fresh.json', 'ravu://app/raw', 'ravu://app/missing'].map(probe))
        .then(all => window.webkit.messageHandlers.__ravu__.postMessage(
          JSON.stringify({__ravuIpcToken: window.__ravu_ipc_token, all})));
    )";
    GtkEvaluateJavaScript(id, report);
    ASSERT_TRUE(wait_until([&] { return delivered(id).size() == 2; }));
    auto answer = delivered(id)[1];
    EXPECT_TRUE(answer.contains("200|application/json|no-store|")) << answer;
    EXPECT_TRUE(answer.contains("200|application/octet-stream||default-src 'none'")) << answer;
    EXPECT_TRUE(answer.contains("failed")) << answer;
  });
}

TEST(WebView, APendingWebWindowShowsOnceItsPageLoads) {
  run_application([] {
    framework().assets[page_uri] = {"<html><body>late</body></html>", "text/html"};
    int id = GtkCreateWindow(0, 0, 300, 200, "late", "1;", true, false, true, false, false, 0,
                             false, false, false, "#202020");
    // The 0 sets no time limit, so only the page load can show the window. With a limit, the check
    // that it is still hidden would depend on timing.
    GtkShowWindowWhenReady(id, 0);
    pump(100ms);
    EXPECT_FALSE(gtk_widget_get_mapped(GTK_WIDGET(find_window(id)->window)));
    GtkLoadURL(id, page_uri);
    EXPECT_TRUE(wait_until(
        [&] { return gtk_widget_get_mapped(GTK_WIDGET(find_window(id)->window)); }, 20s));
    EXPECT_FALSE(find_window(id)->first_show_timer.active());
    // The window's own colour stays until the page has painted.
    EXPECT_TRUE(find_window(id)->background_provider);
  });
}

TEST(WebView, NavigationFollowsTheFrameworksAnswer) {
  run_application([] {
    int id = open_page();
    // Both targets are served, so staying on the first page can only come from the navigation
    // answer and not from a missing asset.
    framework().assets["ravu://app/other.html"] = {"<p>other</p>", "text/html"};
    framework().assets["ravu://app/blocked.html"] = {"<p>blocked</p>", "text/html"};
    framework().navigation_allowed = [](const std::string& uri) {
      return !uri.contains("blocked");
    };
    auto* view = find_window(id)->web_view.get();
    GtkEvaluateJavaScript(id, "location.href = 'ravu://app/blocked.html';");
    // A refused navigation gives no event to wait for, so the page gets half a second in which it
    // could have moved.
    pump(500ms);
    EXPECT_STREQ(webkit_web_view_get_uri(view), page_uri);
    GtkEvaluateJavaScript(id, "location.href = 'ravu://app/other.html';");
    EXPECT_TRUE(wait_until([&] {
      // The string_view makes this compare the text; two plain char pointers would compare
      // addresses.
      return std::string_view(webkit_web_view_get_uri(view)) == "ravu://app/other.html";
    }));
  });
}

TEST(WebView, ALinkToANewWindowIsReportedAndTheWindowStays) {
  run_application([] {
    int id = open_page();
    GtkEvaluateJavaScript(id, R"(
      const a = document.createElement('a');
      a.href = 'https://example.invalid/'; a.target = '_blank'; a.textContent = 'out';
      document.body.appendChild(a); a.click();)");
    EXPECT_TRUE(wait_until([&] {
      // Other window events may be recorded too, so any match will do. The payload is compared as
      // exact JSON text, in which each slash is written as \/.
      return std::ranges::any_of(framework().of("window"), [](const Call& call) {
        return call.name == "link-activated" &&
               call.payload == R"({"url":"https:\/\/example.invalid\/"})";
      });
    }));
    // The view itself must not have followed the link.
    EXPECT_STREQ(webkit_web_view_get_uri(find_window(id)->web_view.get()), page_uri);
  });
}

TEST(WebView, ATitleBarOverlayPublishesItsControlsToThePage) {
  run_application([] {
    framework().assets[page_uri] = {"<html><body>bar</body></html>", "text/html"};
    // The 32 is the overlay height asked for. It is a lower bound for the published height, which
    // may come out larger.
    int id = GtkCreateWindow(0, 0, 400, 300, "bar", "1;", true, false, true, true, true, 32, false,
                             false, false, nullptr);
    GtkLoadURL(id, page_uri);
    auto* entry = find_window(id);
    ASSERT_TRUE(entry->start_side && entry->end_side);
    EXPECT_TRUE(wait_until([&] { return entry->published_height > 0; }));
    EXPECT_GE(entry->published_height, 32);
    // The controls sit at the end by default: only that side shows and takes width.
    EXPECT_GT(entry->published_end, 0);
    EXPECT_EQ(entry->published_start, 0);
    // Nothing waits after this call, so the side has to be hidden and the published sizes back at
    // 0 before it returns.
    GtkSetWindowDecorations(id, false);
    EXPECT_FALSE(gtk_widget_get_visible(entry->end_side.get()));
    EXPECT_EQ(entry->published_end, 0);
    EXPECT_EQ(entry->published_height, 0);
  });
}

TEST(WebView, DragRegionMessagesReplaceOrKeepTheRectangles) {
  run_application([] {
    int id = open_page();
    auto send = [&](const std::string& rects, const char* handler) {
      // The rectangles go in unquoted as JSON: "[]" makes the page post
      // {"__ravuIpcToken":"<token>","rects":[]}. Messages to the drag region handler carry the
      // token as well.
      post(id,
           std::format(R"('{{"__ravuIpcToken":"' + window.__ravu_ipc_token + '","rects":{}}}')",
                       rects),
           handler);
    };
    send(R"([{"x":0,"y":0,"w":100,"h":30}])", "__ravu_drag_regions__");
    ASSERT_TRUE(wait_until([&] { return find_window(id)->drag_rects.size() == 1; }));
    clear_log();
    // One width that is a string makes the whole message malformed. The rectangle set before is
    // kept, not cleared.
    send(R"([{"x":0,"y":0,"w":"wide","h":30}])", "__ravu_drag_regions__");
    EXPECT_TRUE(wait_until(
        [&] { return logged_contains("[ravu] drag region message rejected: malformed rects"); }));
    EXPECT_EQ(find_window(id)->drag_rects.size(), 1u);
    // An empty list is well formed, so unlike the malformed one it does replace the rectangles,
    // leaving none.
    send("[]", "__ravu_drag_regions__");
    EXPECT_TRUE(wait_until([&] { return find_window(id)->drag_rects.empty(); }));
  });
}

}  // namespace
}  // namespace ravu::native::testing
