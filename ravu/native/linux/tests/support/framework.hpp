#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ravu/native/linux/gtk/source.hpp"

// The framework's side of the host, played by the tests: every callback of the GTK layer is
// recorded here, and the answers it gives can be set. Main thread only, like the callbacks.
namespace ravu::native::testing {

// One call of the host into the framework.
struct Call {
  std::string function;  // "lifecycle", "window", "emit", "js", "menu", "menu-closed", ...
  int window = 0;
  std::string name;
  std::string payload;

  friend bool operator==(const Call&, const Call&) = default;
};

struct Asset {
  std::string bytes;
  std::optional<std::string> mime_type, policy;
  int status = 200;
  bool no_store = false;
};

// What the framework answers, and what it has been told.
struct Framework {
  bool keep_alive = false;
  std::set<int> prevent_close;
  std::set<int> hide_on_close;
  std::function<bool(const std::string&)> ipc_origin_allowed = [](const std::string&) {
    return true;
  };
  std::function<bool(const std::string&)> navigation_allowed = [](const std::string&) {
    return true;
  };
  std::map<std::string, Asset> assets;  // By full URI.
  // Whether an event that holds the window's keys is answered, as the runtime does, with an empty
  // batch from the main loop; a test that plays the late runtime turns it off.
  bool answer_holds = true;
  std::vector<gtk::Source> answers;
  std::vector<Call> calls;

  // The calls of one function, in order.
  std::vector<Call> of(const std::string& function) const;
  // The names of the calls of one function (for lifecycle and window events), in order.
  std::vector<std::string> names(const std::string& function, int window = -1) const;
};

// The process's framework, reset to its defaults.
Framework& framework();
void reset_framework();

}  // namespace ravu::native::testing
