#pragma once

#include <string>

#include <webkit/webkit.h>

// Script run in a web view's page by the tests, on the main thread.
namespace ravu::native::testing {

// The JSON text of what the function body returns in the page ("return " is put before a body
// that has none), its promise awaited; "undefined" for no value, "error: " and the message for a
// script that throws. Fails the test when no answer comes within ten seconds.
std::string page_value(WebKitWebView* view, const std::string& body);

}  // namespace ravu::native::testing
