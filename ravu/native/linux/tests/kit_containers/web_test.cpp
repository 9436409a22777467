/*
 * Checks the web node that shows an HTML message: the rule for its height, and its behaviour with
 * a real WebKit view. A loopback server counts connections, so a message whose links point at it
 * shows whether anything was fetched. Loading, measuring and incoming connections all run on the
 * main loop, so the tests wait for a height first and then let the loop run on before checking
 * that nothing else happened.
 */
#include <climits>
#include <format>
#include <string>

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include "ravu/core/ui/tree.hpp"
#include "ravu/native/linux/gtk/signal.hpp"
#include "ravu/native/linux/kinds/web_height.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

TEST(WebNode, TheHeightFollowsTheAllocatedWidthAndStaysWithinWhatTheDisplayTakes) {
  using kinds::WebMeasurement;
  struct Case {
    WebMeasurement in;
    // An empty value means that no height can be given yet, which is different from a height of 0.
    std::optional<int> height;
  };
  // In the third case the page is 380 wide in a 400 wide node, so 900 becomes 900 * 400 / 380 =
  // 947.4 and is rounded up to 948. A negative height becomes 0. In the last case the scale of 2
  // halves the limit of 16384 to 8192.
  const Case cases[] = {
      {{400, 0, 400, 900}, 900},
      {{400, 0, 380, 900}, std::nullopt},  // The page has not caught up with the new width.
      {{400, 380, 380, 900}, 948},         // It stays at its width: scaled, rounded up.
      {{400, 0, 400, -5}, 0},
      {{400, 0, 400, 16384}, 16384},
      {{4000, 1000, 1000, INT_MAX}, 16384},  // A sender's huge height does not wrap around.
      {{INT_MAX, 1, 1, INT_MAX}, 16384},
      {{400, 0, 400, 20000, 2}, 8192},  // The limit is in device pixels.
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kinds::next_web_height(c.in), c.height)
        << c.in.allocated_width << " " << c.in.page_width;
  }
}

// A loopback HTTP port that counts every connection made to it.
struct Loopback {
  gtk::Ref<GSocketService> service = gtk::Ref<GSocketService>::adopt(g_socket_service_new());
  int connections = 0;
  guint16 port = 0;
  // Members are destroyed in reverse order, so the connection goes before the service it was made
  // on.
  gtk::Connection incoming;

  Loopback() {
    auto address = gtk::Ref<GInetAddress>::adopt(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
    // Port 0 lets the system pick a free port, so tests that run side by side do not collide; the
    // number chosen is read from the bound address below.
    auto socket = gtk::Ref<GSocketAddress>::adopt(g_inet_socket_address_new(address.get(), 0));
    GSocketAddress* bound = nullptr;
    g_socket_listener_add_address(G_SOCKET_LISTENER(service.get()), socket.get(),
                                  G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr, &bound,
                                  nullptr);
    port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
    // The bound address is handed over with a reference of its own, which must be released here.
    g_object_unref(bound);
    // The handler keeps a pointer to this object, so a Loopback must stay where it was built; the
    // tests hold it as a local and pass it by reference.
    incoming =
        gtk::Connection::connect(service.get(), "incoming",
                                 [this](GSocketService*, GSocketConnection*, GObject*) -> gboolean {
                                   ++connections;
                                   // Nothing is answered: being connected to is all that is
                                   // counted, and returning false lets the signal carry on.
                                   return false;
                                 });
    g_socket_service_start(service.get());
  }
  ~Loopback() { g_socket_service_stop(service.get()); }
};

// Each way of fetching has its own path: a prefetch, a stylesheet, an image and a script. The
// script would also set the title, the tall block gives a known height to wait for, and of the two
// links "out" leaves the page while "in" points to a place within it.
std::string message(const Loopback& server) {
  auto url = std::format("http://127.0.0.1:{}", server.port);
  return ui::html_document(
      std::format("<link rel=\"prefetch\" href=\"{0}/prefetch\"><link rel=\"stylesheet\" "
                  "href=\"{0}/style.css\"><img src=\"{0}/pixel.png\"><script>document.title="
                  "'ran';fetch('{0}/script')</script><div style=\"height:1500px\">tall</div>"
                  "<a id=\"out\" href=\"{0}/away\">away</a><a id=\"in\" href=\"#out\">in</a>",
                  url),
      false);
}

// The web node sits under a "when" node, number 2, so a test can unmount and remount it with one
// set op.
std::string web_tree(const std::string& document) {
  json::Object props;
  props["document"] = document;
  props["label"] = "Message";
  return ops_of({kRootOp, create_op(1, 0, "column", "{}", R"("id":"col")"),
                 create_op(2, 1, "when", R"({"shown":true})"),
                 create_op(3, 2, "web", json::write(props), R"("id":"body","events":["link"])")});
}

// Asks the view to run a click and does not wait for it; callers watch for the effect. This is
// script from the program, which works although the message's own script does not run.
void click(WebKitWebView* view, const char* id) {
  auto script = std::format("document.getElementById('{}').click()", id);
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

TEST(WebNode, AMessageRunsNoScriptFetchesNothingGrowsAndReportsLinks) {
  run_application([] {
    Loopback server;
    WindowDriver driver(480, 320);
    driver.apply(web_tree(message(server)));
    auto* node = driver.find("body");
    ASSERT_NE(node, nullptr);
    auto* view = WEBKIT_WEB_VIEW(node->inner.get());
    // The 1500 pixel block has been measured once the node is that tall, so the page is loaded and
    // its links can be clicked.
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_get_height(node->outer.get()) >= 1500; },
                                std::chrono::seconds(20)));
    // The page's script would have set the title to "ran", so a missing or blank title shows it
    // did not run.
    EXPECT_TRUE(webkit_web_view_get_title(view) == nullptr ||
                std::string_view(webkit_web_view_get_title(view)).empty());

    // The inner link is clicked first, so by the time the outer one is reported, an event for the
    // inner one would be in the list too and the count of one would fail.
    click(view, "in");
    click(view, "out");
    auto away = std::format("\"http://127.0.0.1:{}/away\"", server.port);
    ASSERT_TRUE(driver.wait_for([&] { return !driver.events("link").empty(); }));
    auto links = driver.events("link");
    ASSERT_EQ(links.size(), 1u);
    // The value is compared as written JSON, which is why the expected address has quotes round
    // it.
    EXPECT_EQ(json::write(links[0]["value"]), away);
    EXPECT_STREQ(webkit_web_view_get_uri(view), "about:blank#out");  // The anchor moved within.

    // A late request would reach the server only through the main loop, so the loop runs for
    // another half second before the count is trusted to be zero.
    driver.wait_for([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_EQ(server.connections, 0);
  });
}

// The display server ends the program on a surface taller than it takes; the rest of such a page
// scrolls inside the node.
TEST(WebNode, AMessageTallerThanTheDisplayTakesStopsAtItsLimit) {
  run_application([] {
    WindowDriver driver(480, 320);
    driver.apply(web_tree(ui::html_document("<div style=\"height:50000px\">tall</div>", false)));
    auto* node = driver.find("body");
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_get_height(node->outer.get()) > 320; },
                                std::chrono::seconds(20)));
    // The node may pass through smaller heights on its way, so this lets it settle before the
    // exact check.
    driver.wait_for([] { return false; }, std::chrono::milliseconds(500));
    // The limit counts device pixels while GTK sizes are logical ones, so at a scale factor of 2
    // the node may be only half as tall.
    EXPECT_EQ(gtk_widget_get_height(node->outer.get()),
              kinds::kMaxWebDeviceHeight / gtk_widget_get_scale_factor(node->outer.get()));
  });
}

// How far the page inside the node scrolls: nothing, once the node has grown to its content.
int scrolls_by(WindowDriver& driver, WebKitWebView* view) {
  // -1 stays as the answer when the script fails, so a failure cannot be mistaken for a page that
  // does not scroll.
  int answer = -1;
  bool done = false;
  // WebKit takes a plain C callback, and a lambda that captures cannot be one, so the two results
  // are reached through this struct passed as user data.
  struct Wait {
    int* answer;
    bool* done;
  } wait{&answer, &done};
  webkit_web_view_evaluate_javascript(
      view, "document.scrollingElement.scrollHeight-innerHeight", -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* wait = static_cast<Wait*>(data);
        // The result is null when the script failed; otherwise it comes with a reference that must
        // be released after the number is read.
        auto* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        if (value != nullptr) {
          *wait->answer = jsc_value_to_int32(value);
          g_object_unref(value);
        }
        *wait->done = true;
      },
      &wait);
  // The callback arrives on the main loop, so waiting here is what lets it run.
  driver.wait_for([&] { return done; });
  return answer;
}

// Short mail grows to hold all of itself, the margins of its first and last paragraphs too: it
// never sits in a box of its own with a scroll bar.
TEST(WebNode, AShortMessageGrowsToHoldItsParagraphsWhole) {
  run_application([] {
    // The bodies differ in where the margins fall: one paragraph, several with a nested quote, one
    // inside a div whose margins pass through it, and plain words with none. Missing margins would
    // leave the page a little taller than its node.
    for (const char* body : {"<p>Link check</p>",
                             "<p>One</p><p>Two</p><blockquote><p>Quoted"
                             "</p></blockquote>",
                             "<div><p>Inside</p></div>", "Bare words"}) {
      SCOPED_TRACE(body);
      WindowDriver driver(480, 320);
      driver.apply(web_tree(ui::html_document(body, false)));
      auto* node = driver.find("body");
      ASSERT_NE(node, nullptr);
      ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_get_height(node->outer.get()) > 1; },
                                  std::chrono::seconds(20)));
      driver.wait_for([] { return false; }, std::chrono::milliseconds(500));
      EXPECT_EQ(scrolls_by(driver, WEBKIT_WEB_VIEW(node->inner.get())), 0)
          << gtk_widget_get_height(node->outer.get());
    }
  });
}

TEST(WebNode, ANodeCanGoWhileItsDocumentLoads) {
  run_application([] {
    // The server is declared outside the inner block, so it outlives the first window and still
    // counts what that window's view might request.
    Loopback server;
    {
      WindowDriver driver;
      driver.apply(web_tree(message(server)));
      // The node is hidden straight after its document was given, while the load is under way, and
      // then shown again, so a second load starts after the first was cut off.
      driver.apply(R"([{"op":"set","node":2,"props":{"shown":false}}])");
      EXPECT_FALSE(driver.find("body")->mounted);
      driver.apply(R"([{"op":"set","node":2,"props":{"shown":true}}])");
      EXPECT_TRUE(driver.find("body")->mounted);
      // After only 50 ms the block ends and the driver goes too, which may again be in the middle
      // of a load.
      driver.wait_for([] { return false; }, std::chrono::milliseconds(50));
    }
    // A second window keeps the main loop going, so callbacks left over from the first one would
    // run now, while its nodes no longer exist.
    WindowDriver next;
    next.wait_for([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(server.connections, 0);
  });
}

}  // namespace
}  // namespace ravu::native::testing
