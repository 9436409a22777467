/*
 * Checks the texts that pass between pages and the runtime, from the JSON writers up to whole
 * messages. The first tests compare written strings, numbers, responses and scripts character by
 * character. The Transport fixture then posts message text as a page would: post returns how the
 * message was routed or why it was refused, while the command's own answer arrives through the
 * harness queue and is read with answers. The remaining tests cover the startup timing log line
 * and the signed envelope that is required once an isolation key is given.
 */
#include "ravu/core/runtime/ipc.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/src/crypto.hpp"
#include "platform/src/hex.hpp"
#include "platform/tests/support/results.hpp"
#include "ravu/core/runtime/events.hpp"
#include "ravu/core/runtime/json_text.hpp"
#include "ravu/core/runtime/transport.hpp"
#include "ravu/core/tests/runtime/harness.hpp"

namespace ravu {
namespace {

using runtime::testing::Harness;

// The writer appends to its output, so the helper starts from an empty string.
std::string string_literal(std::string_view text) {
  std::string out;
  json_text::write_string(out, text);
  return out;
}

std::string js_escaped(std::string_view text) {
  std::string out;
  json_text::write_js_escaped(out, text);
  return out;
}

TEST(JsonText, StringsAreEscapedForScripts) {
  // The slash and U+2028 are escaped as well, which JSON itself does not ask for.
  EXPECT_EQ(string_literal("a\"b/c\n\u2028"), R"("a\"b\/c\n\u2028")");
  EXPECT_EQ(string_literal("\x01\b\f\x1f\x7f\u2029\\\t\r"),
            "\"\\u0001\\u0008\\u000c\\u001f\x7f\\u2029\\\\\\t\\r\"");
  // These bytes are U+2027, which differs from U+2028 only in the last byte (A7 against A8), so a
  // test on the first two bytes would wrongly escape it.
  EXPECT_EQ(string_literal("é\xE2\x80\xA7"), "\"é\xE2\x80\xA7\"") << "only the two separators";
  EXPECT_EQ(js_escaped("it's \"a/b\"\n\x01\x1b\u2028"), "it\\'s \"a/b\"\\n\\x01\\x1b\u2028");
}

TEST(JsonText, NumbersArePositionalAndObjectsKeepTheirOrder) {
  struct Case {
    json::Value value;
    std::string text;
  };
  // No number gets an exponent: 1.5e-7 is written out as 0.00000015 and 1e300 as a 1 with 300
  // zeros. Infinity has no JSON form and becomes null. The largest unsigned value must not pass
  // through a double, which would round it up to 18446744073709551616.
  std::vector<Case> cases = {
      {100.0, "100"},
      {0.1, "0.1"},
      {1.5e-7, "0.00000015"},
      {1e21, "1" + std::string(21, '0')},
      {1e300, "1" + std::string(300, '0')},
      {-2.5, "-2.5"},
      {std::numeric_limits<double>::infinity(), "null"},
      {std::int64_t{-7}, "-7"},
      {std::uint64_t{18446744073709551615u}, "18446744073709551615"},
      {must(json::parse(R"({"b":1,"a":[true,null],"c":{}})")), R"({"b":1,"a":[true,null],"c":{}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(json_text::to_text(c.value), c.text);
}

TEST(Ipc, ResponsesAndScriptsHaveTheirExactForms) {
  ipc::Response result{.id = 12, .outcome = json::Value()};
  ipc::Response error{.id = 3, .outcome = ipc::error("no \"way\"")};
  ipc::Response coded{.id = 4,
                      .outcome = std::unexpected(ipc::ResponseError{
                          "Command not found", ipc::ErrorCode::command_not_found})};
  EXPECT_EQ(Harness::text(result), R"({"id":12,"result":null})");
  EXPECT_EQ(Harness::text(error), R"({"id":3,"error":"no \"way\""})");
  EXPECT_EQ(Harness::text(coded),
            R"({"id":4,"error":"Command not found","code":"COMMAND_NOT_FOUND"})");
  // The response travels as a string literal holding JSON, so its quotes are escaped once more.
  // Event and channel scripts below put the payload in as a bare value instead.
  EXPECT_EQ(ipc::response_script(result),
            R"(window.__ravu_resolve("{\"id\":12,\"result\":null}");)");
  // Two kinds of escaping meet here: the name sits in single quotes and follows the script rules,
  // the payload follows the JSON rules and has its slash escaped.
  EXPECT_EQ(ipc::event_script("it's\nhere", must(json::parse(R"({"a":"/"})"))),
            R"(window.__ravu_dispatch_event('it\'s\nhere',{"a":"\/"});)");
  EXPECT_EQ(ipc::channel_script(7, must(json::parse(R"({"a":1})")), 0),
            R"(window.__ravu_dispatch_channel(7,{"message":{"a":1},"index":0});)");
  EXPECT_EQ(ipc::close_channel_script(7, 3), "window.__ravu_close_channel(7,3);");
}

TEST(Ipc, RequestsAreReadFieldByField) {
  struct Case {
    std::string json;
    std::string error;  // empty: read
  };
  // An id must be a non-negative integer: "1" is not converted and 1.5 is not rounded. The last
  // case shows that the full unsigned 64-bit range is accepted and that unknown fields are
  // ignored.
  std::vector<Case> cases = {
      {"[]", "IPC message must be a JSON object"},
      {R"({"cmd":"a"})", "IPC message is missing required field `id`"},
      {R"({"id":-1,"cmd":"a"})", "IPC message field `id` has an invalid type or value"},
      {R"({"id":1.5,"cmd":"a"})", "IPC message field `id` has an invalid type or value"},
      {R"({"id":"1","cmd":"a"})", "IPC message field `id` has an invalid type or value"},
      {R"({"id":1})", "IPC message is missing required field `cmd`"},
      {R"({"id":1,"cmd":3})", "IPC message field `cmd` has an invalid type or value"},
      {R"({"id":18446744073709551615,"cmd":"a","extra":1})", ""},
  };
  for (const auto& c : cases) {
    auto request = ipc::Request::from_value(must(json::parse(c.json)));
    // A request that was read compares as an empty string, which matches the empty error of its
    // case.
    EXPECT_EQ(request ? std::string() : request.error().text(), c.error) << c.json;
  }
  auto read = must(ipc::Request::from_value(must(json::parse(R"({"id":2,"cmd":"x:y"})"))));
  // params may be left out and then reads as null.
  EXPECT_TRUE(read.params.is_null());
}

// Opens one window backed by a recording host and registers one command that returns its params,
// so a test can see both what the window was asked to do and whether a command ran.
class Transport : public ::testing::Test {
 protected:
  Transport() {
    must(h.runtime->register_sync(
        "app:echo", [](const json::Value& p) -> runtime::CommandResult { return p; }));
    // The body runs after all members are initialised, so host already exists although it is
    // declared below.
    main = h.runtime->open("main", host);
  }

  // With no key given, the text is taken as a plain envelope; with one, it has to be signed. The
  // result tells only the routing.
  Result<transport::DispatchOutcome> post(std::string_view text,
                                          const std::optional<transport::IsolationKey>& key = {}) {
    return transport::dispatch_transport(*h.runtime, main, h.security, key, text);
  }

  // Empties the queue, so a second call returns just the answers that came after the first.
  std::vector<std::string> answers() {
    std::vector<std::string> texts;
    for (const auto& response : h.responses()) texts.push_back(Harness::text(response));
    return texts;
  }

  Harness h;
  std::shared_ptr<runtime::testing::RecordingHost> host =
      std::make_shared<runtime::testing::RecordingHost>();
  runtime::WindowOwner main;
};

TEST_F(Transport, InvokeAndNotifyRunTheCommandAlike) {
  auto invoke =
      must(post(R"({"type":"ravu_invoke","data":{"id":1,"cmd":"app:echo","params":"i"}})"));
  // A notification is answered too, here under id 0; what sets it apart is the flag in the
  // outcome.
  auto notify =
      must(post(R"({"type":"ravu_notify","data":{"id":0,"cmd":"app:echo","params":"n"}})"));
  EXPECT_FALSE(std::get<transport::Invoke>(invoke).notify);
  EXPECT_TRUE(std::get<transport::Invoke>(notify).notify);
  EXPECT_EQ(answers(),
            (std::vector<std::string>{R"({"id":1,"result":"i"})", R"({"id":0,"result":"n"})"}));
}

TEST_F(Transport, EnvelopeFaultsAreIpcErrors) {
  struct Case {
    std::string text;
    std::string error;
  };
  std::vector<Case> cases = {
      {"{", "invalid JSON: "},
      {"[1]", "IPC message must be a JSON object"},
      {R"({"data":1})", "IPC message is missing required field `type`"},
      {R"({"type":5})", "IPC message field `type` has an invalid type or value"},
      {R"({"type":"ravu_invoke"})", "IPC message is missing required field `data`"},
      {R"({"type":"ravu_invoke","data":{"id":-1,"cmd":"a"}})",
       "IPC message field `id` has an invalid type or value"},
      {R"({"type":"ravu_batch","data":{}})",
       "IPC message field `data` has an invalid type or value"},
  };
  for (const auto& c : cases) {
    auto error = must_fail(post(c.text));
    // Only the beginning is compared, because the parser's own detail follows "invalid JSON: ".
    EXPECT_TRUE(error.text().starts_with(c.error)) << c.text << ": " << error.text();
  }
  // An unknown type is an outcome of its own, not an error.
  EXPECT_TRUE(
      std::holds_alternative<transport::Unrecognised>(must(post(R"({"type":"ravu_unknown"})"))));
  EXPECT_TRUE(answers().empty());
}

TEST_F(Transport, ABatchAnswersUnreadableElementsThatHaveAnId) {
  // An element without a readable id, such as {"cmd":"a"} or 5, gets no answer, as there is no id
  // to answer under. Faulty elements do not stop the batch: the last one still runs.
  must(post(R"({"type":"ravu_batch","data":[{"cmd":"a"},{"id":7},{"id":8,"cmd":3},5,)"
            R"({"id":9,"cmd":"app:echo","params":true}]})"));
  EXPECT_EQ(
      answers(),
      (std::vector<std::string>{
          R"({"id":7,"error":"missing cmd"})",
          R"({"id":8,"error":"Invalid request format: IPC message field `cmd` has an invalid type or value"})",
          R"({"id":9,"result":true})"}));
}

TEST_F(Transport, DragMenuTimingAndChannelMessagesAreRouted) {
  must(post(R"({"type":"ravu_drag"})"));
  EXPECT_EQ(host->calls, (std::vector<std::string>{"start_dragging"}));
  auto menu =
      std::get<transport::ContextMenu>(must(post(R"({"type":"ravu_context_menu","data":[1]})")));
  EXPECT_EQ(json_text::to_text(*menu.data), "[1]");
  // Missing data is left unset, so the caller can tell it from data that was sent.
  EXPECT_FALSE(
      std::get<transport::ContextMenu>(must(post(R"({"type":"ravu_context_menu"})"))).data);
  // No channel 4 was opened, which shows as delivered being false and not as an error.
  EXPECT_FALSE(
      std::get<transport::ChannelMessage>(
          must(post(R"({"type":"ravu_channel_message","data":{"channelId":4,"payload":1}})")))
          .delivered);

  // The fixture registers only the echo command, so the listen command is added here.
  must(h.runtime->register_sync("event:listen", runtime::event_listen));
  must(post(
      R"({"type":"ravu_invoke","data":{"id":1,"cmd":"event:listen","params":{"event":"startup-timing"}}})"));
  // The listener has to be recorded before the timing message is posted, or the event would find
  // no page.
  h.settle();
  must(post(
      R"({"type":"ravu_startup_timing","data":{"name":"dom-content-loaded","source":"frontend"}})"));
  // The page gets the whole data object back as the event's payload.
  EXPECT_EQ(
      h.scripts(),
      (std::vector<std::string>{
          R"(window.__ravu_dispatch_event('startup-timing',{"name":"dom-content-loaded","source":"frontend"});)"}));
}

TEST(StartupTiming, TheLineNamesTheEventOrUnknown) {
  EXPECT_EQ(
      transport::startup_timing_log(
          "main", must(json::parse(R"({"name":"dom-content-loaded","source":"frontend"})"))),
      R"(startup timing event=dom-content-loaded source=frontend window=main payload={"name":"dom-content-loaded","source":"frontend"})");
  // A name that is not a string counts as unknown, and source is given as frontend even when the
  // record has none. The payload is still written in full.
  EXPECT_EQ(transport::startup_timing_log("main", must(json::parse(R"({"name":3})"))),
            R"(startup timing event=unknown source=frontend window=main payload={"name":3})");
  EXPECT_EQ(transport::startup_timing_log("x", json::Value()),
            "startup timing event=unknown source=frontend window=x payload=null");
}

TEST(StartupTiming, APageCannotWriteRawOrEndlessTextToTheLog) {
  json::Object record;
  // A raw newline would start a second log line and the escape character could steer a terminal,
  // so a name like this is written quoted and escaped. The plain name in the test above stands
  // without quotes.
  record["name"] = "paint\n\x1b[2Jforged line";
  EXPECT_TRUE(transport::startup_timing_log("main", record)
                  .starts_with(R"(startup timing event="paint\n\u{1b}[2Jforged line" source=)"))
      << transport::startup_timing_log("main", record);

  record["name"] = std::string(1000, 'n');
  record["detail"] = std::string(100000, 'd');
  std::string line = transport::startup_timing_log("main", record);
  // The name is cut at its limit without a mark, and the closing quote is still written after the
  // cut.
  EXPECT_TRUE(line.starts_with(std::format("startup timing event=\"{}\" source=",
                                           std::string(transport::max_logged_name_bytes, 'n'))))
      << line.substr(0, 200);
  // The payload is limited separately: 100000 characters of detail leave the line under twice the
  // payload limit, and the cut shows as three dots at the end.
  EXPECT_LT(line.size(), 2 * transport::max_logged_payload_bytes);
  EXPECT_TRUE(line.ends_with("..."));
}

TEST_F(Transport, WithIsolationOnlyASignedEnvelopeGetsThrough) {
  transport::IsolationKey key;
  key.fill('k');
  auto wrap = [&](std::string_view payload, std::string hmac) {
    json::Object outer;
    outer["__isolation_hmac"] = hmac;
    // The payload is a string holding JSON, not a nested object, so the signature covers exactly
    // the characters that are sent.
    outer["__isolation_payload"] = payload;
    return json::write(outer);
  };
  auto sign = [&](std::string_view payload) {
    return hex::encode(crypto::hmac_sha256(std::string_view(key.data(), key.size()), payload));
  };
  std::string envelope = R"({"type":"ravu_invoke","data":{"id":5,"cmd":"app:echo"}})";
  // The right digest in upper-case hex, to show that the signature is compared as lower-case text.
  std::string upper = sign(envelope);
  std::ranges::transform(upper, upper.begin(), [](char c) { return std::toupper(c); });

  struct Case {
    std::string text;
    std::string error;
  };
  // The first four cases fail on the outer fields, the next two on the signature. "[1]" and "{"
  // are signed correctly, so they get past that check and fail on what they contain.
  std::vector<Case> cases = {
      {envelope, "isolation: missing HMAC"},
      {R"({"__isolation_hmac":1})", "isolation: invalid HMAC type"},
      {R"({"__isolation_hmac":"a"})", "isolation: missing payload"},
      {R"({"__isolation_hmac":"a","__isolation_payload":{}})", "isolation: invalid payload type"},
      {wrap(envelope, upper), "isolation: HMAC verification failed"},
      {wrap(envelope, sign("other")), "isolation: HMAC verification failed"},
      {wrap("[1]", sign("[1]")), "isolation: payload not an object"},
      {wrap("{", sign("{")), "isolation: invalid payload JSON"},
  };
  for (const auto& c : cases) EXPECT_EQ(must_fail(post(c.text, key)).text(), c.error) << c.text;
  EXPECT_TRUE(
      std::holds_alternative<transport::Invoke>(must(post(wrap(envelope, sign(envelope)), key))));
  // One answer in all, so none of the refused messages ran the command. The envelope has no
  // params, hence the null.
  EXPECT_EQ(answers(), (std::vector<std::string>{R"({"id":5,"result":null})"}));
}

}  // namespace
}  // namespace ravu
