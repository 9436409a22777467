/*
 * Loads a page with the framework's bridge script in a real web view and checks the messages in
 * both directions. Page scripts started with run() call window.__ravu, the resulting envelopes are
 * recorded as "js" calls, and sent() picks them out by window and type. Answers go back as scripts
 * that call the bridge's resolve, dispatch and close functions. Everything in the page happens
 * asynchronously, so a test waits for the expected number of envelopes before it reads them.
 */
#include <gtest/gtest.h>

#include "platform/src/json/value.hpp"
#include "ravu/core/host/page_bridge.js.hpp"
#include "ravu/native/linux/bridge/host.hpp"
#include "ravu/native/linux/bridge/state.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/display.hpp"
#include "ravu/native/linux/tests/support/framework.hpp"

namespace ravu::native::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* page_uri = "ravu://app/bridge.html";

// A web window whose page runs the framework's bridge, as every application page does.
int open_bridged_page() {
  // The page must be in the assets before GtkLoadURL asks for it.
  framework().assets[page_uri] = {"<html><body>page</body></html>", "text/html"};
  std::string script(embedded::page_bridge_js);
  int id = GtkCreateWindow(0, 0, 400, 300, "bridge", script.c_str(), true, false, true, true, false,
                           0, false, false, false, nullptr);
  EXPECT_GT(id, 0);
  GtkLoadURL(id, page_uri);
  // Scripts passed to run() need window.__ravu, so the page has to be ready before the id is
  // handed out.
  EXPECT_TRUE(wait_until([&] { return find_window(id)->content_ready; }, 20s));
  return id;
}

// The envelopes of the page's messages of one type, in order.
std::vector<json::Object> sent(int id, std::string_view type) {
  // Parses all recorded calls afresh each time, so counts run from the start of the test. Calls of
  // other windows and payloads that are not JSON objects are skipped.
  std::vector<json::Object> envelopes;
  for (const auto& call : framework().of("js")) {
    auto parsed = json::parse(call.payload);
    if (call.window != id || !parsed || !parsed->is_object()) continue;
    const auto& envelope = parsed->as_object();
    if (envelope.contains("type") && envelope.at("type") == json::Value(type))
      envelopes.push_back(envelope);
  }
  return envelopes;
}

bool wait_for_sent(int id, std::string_view type, std::size_t count) {
  // Accepts more than count, so that extra messages cannot make the wait miss its moment; where
  // the exact number matters, the test checks it afterwards.
  return wait_until([&] { return sent(id, type).size() >= count; });
}

// Runs the script in the page; what it reports goes out as {"type":"report","data":...}.
void run(int id, const std::string& script) {
  // Declared with var because run() is used several times in one page, where a second const of the
  // same name would be an error. The token goes along as in the bridge's own envelopes.
  auto full =
      "var report = data => window.webkit.messageHandlers.__ravu__.postMessage("
      "JSON.stringify({type: 'report', data, __ravuIpcToken: window.__ravu_ipc_token}));" +
      script;
  GtkEvaluateJavaScript(id, full.c_str());
}

TEST(PageBridge, RequestsCarryTheTokenAndAnswersSettleThem) {
  run_application([] {
    int id = open_bridged_page();
    // Both invoke promises stay open until the answers below, so no report can arrive yet.
    run(id,
        "window.__ravu.invoke('t:add', {a: 1}).then(r => report({result: r}));"
        "window.__ravu.invoke('t:fail').catch(e => report({error: e.message}));"
        "window.__ravu.notify('t:tell', {b: 2});"
        "window.__ravu.showContextMenu([{id: 'copy-link', label: 'Copy Link'}]);");
    ASSERT_TRUE(wait_for_sent(id, "ravu_invoke", 2));
    auto invokes = sent(id, "ravu_invoke");
    const auto& first = invokes[0].at("data").as_object();
    EXPECT_EQ(first.at("cmd"), "t:add");
    EXPECT_EQ(json::write(first.at("params")), R"({"a":1})");
    EXPECT_EQ(invokes[0].at("__ravuIpcToken"), json::Value(find_window(id)->ipc_token));
    // An invoke without parameters sends an empty object, not null.
    EXPECT_EQ(json::write(invokes[1].at("data").as_object().at("params")), "{}");
    ASSERT_TRUE(wait_for_sent(id, "ravu_notify", 1));
    // A notification expects no answer and so carries the id 0.
    EXPECT_EQ(sent(id, "ravu_notify")[0].at("data").as_object().at("id"), 0);
    ASSERT_TRUE(wait_for_sent(id, "ravu_context_menu", 1));
    EXPECT_EQ(json::write(sent(id, "ravu_context_menu")[0].at("data")),
              R"([{"id":"copy-link","label":"Copy Link"}])");

    auto answer = [&](const json::Object& invoke, std::string_view outcome) {
      // The doubled braces are format's way to write single ones. For id 1 and the first outcome
      // the text is {"id":1,"result":3}, which is then written as a JSON string because
      // __ravu_resolve is given text, not an object.
      auto text = std::format(R"({{"id":{},{}}})",
                              json::write(invoke.at("data").as_object().at("id")), outcome);
      run(id, std::format("window.__ravu_resolve({});", json::write(json::Value(text))));
    };
    answer(invokes[0], R"("result":3)");
    answer(invokes[1], R"("error":"Command not found","code":"COMMAND_NOT_FOUND")");
    ASSERT_TRUE(wait_for_sent(id, "report", 2));
    EXPECT_EQ(json::write(sent(id, "report")[0].at("data")), R"({"result":3})");
    // The message of the rejected promise is the "error" text of the answer.
    EXPECT_EQ(json::write(sent(id, "report")[1].at("data")), R"({"error":"Command not found"})");
  });
}

TEST(PageBridge, ChannelMessagesReachThePageInIndexOrderAndThenItsClose) {
  run_application([] {
    int id = open_bridged_page();
    // Index 1 comes first and is held back, and the close at 2 waits for the two messages before
    // it. When index 0 arrives, "first", "second" and the close follow in that order. The last
    // message has index 2, at the close, and is dropped.
    run(id,
        "const channel = window.__ravu.createChannel();"
        "channel.onMessage = m => report({message: m});"
        "channel.onClose = () => report({closed: true});"
        "report({handle: JSON.stringify(channel), id: channel.id});"
        "window.__ravu_dispatch_channel(channel.id, {message: 'second', index: 1});"
        "window.__ravu_close_channel(channel.id, 2);"
        "window.__ravu_dispatch_channel(channel.id, {message: 'first', index: 0});"
        "window.__ravu_dispatch_channel(channel.id, {message: 'late', index: 2});");
    ASSERT_TRUE(wait_for_sent(id, "report", 4));
    auto reports = sent(id, "report");
    const auto& handle = reports[0].at("data").as_object();
    // A channel turns into a string holding its id when it is written as JSON, so the handle has
    // quotes of its own.
    EXPECT_EQ(handle.at("handle"),
              json::Value(std::format("\"__CHANNEL__:{}\"", json::write(handle.at("id")))));
    EXPECT_EQ(json::write(reports[1].at("data")), R"({"message":"first"})");
    EXPECT_EQ(json::write(reports[2].at("data")), R"({"message":"second"})");
    EXPECT_EQ(json::write(reports[3].at("data")), R"({"closed":true})");
    // Leaves time for a late report, which the wait for four would not have noticed.
    pump(100ms);
    EXPECT_EQ(sent(id, "report").size(), 4u) << "nothing after the close";
  });
}

}  // namespace
}  // namespace ravu::native::testing
