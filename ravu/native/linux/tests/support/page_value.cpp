/*
 * Starts a script in the page and turns the main loop until its callback has stored the result as
 * JSON text, so that a test can use the asynchronous call like a plain function.
 */
#include "ravu/native/linux/tests/support/page_value.hpp"

#include <chrono>

#include <gtest/gtest.h>

#include "ravu/native/linux/tests/support/application.hpp"

namespace ravu::native::testing {

std::string page_value(WebKitWebView* view, const std::string& body) {
  struct Answer {
    bool done = false;
    std::string json;
  } answer;
  // A plain text search: "document.title" becomes "return document.title", but the word anywhere
  // in the body, even in a string or a nested function, leaves it as it is.
  const auto script = body.find("return") == std::string::npos ? "return " + body : body;
  webkit_web_view_call_async_javascript_function(
      view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* answer = static_cast<Answer*>(data);
        GError* error = nullptr;
        auto* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                            result, &error);
        if (value == nullptr) {
          answer->json = std::string("error: ") + error->message;
          g_error_free(error);
        } else {
          char* json = jsc_value_to_json(value, 0);
          // A null text means that the value has no JSON form, as with undefined.
          answer->json = json == nullptr ? "undefined" : json;
          g_free(json);
          g_object_unref(value);
        }
        answer->done = true;
      },
      &answer);
  // A missed deadline is recorded as a failure without throwing, and the text returned is then
  // empty.
  EXPECT_TRUE(wait_until([&] { return answer.done; }, std::chrono::seconds(10))) << body;
  return answer.json;
}

}  // namespace ravu::native::testing
