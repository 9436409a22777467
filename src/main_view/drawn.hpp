#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/src/list_rows.hpp"
#include "model/src/workflow_response.hpp"
#include "src/main_view/list/shown.hpp"
#include "src/main_view/records.hpp"
#include "src/main_view/state.hpp"

namespace zarno::main_view::stream {

// The render-wide values that every mail row depends on; rows drawn under equal inputs can be
// reused as they are.
struct Inputs {
  std::string view;
  std::string query;
  std::optional<model::WorkflowResponse> workflow;
  std::optional<std::string> today;
  std::optional<std::int64_t> utc_offset;
  bool unread_first = false;
  bool has_unread = false;
  bool no_purge = false;
  bool clock24 = false;
  bool can_write = false;
  ListKind kind = ListKind::mail;

  bool operator==(const Inputs&) const = default;
};

// One drawn mail row: the message it was built from, shared with the rows shown, and the row.
struct Built {
  MessageRows::Row message;
  MailRow row;
  // The drawing that last reached it.
  std::uint64_t pass = 0;
};

// What the thread list last drew: the shown ids in order, the inputs of that drawing (none before
// the first and after a reset) and its rows by message id. Lives in the controller behind its own
// mutex, taken after the state mutex when both are held.
struct Drawn {
  std::vector<std::string> ids;
  std::optional<Inputs> inputs;
  std::unordered_map<std::string, Built> built;
  // The drawings made so far.
  std::uint64_t passes = 0;
  // The rows shown that the last drawing went through; none when it reached some id twice.
  // Drawing the same rows again under the same inputs changes no row, so it need not look at
  // them.
  std::shared_ptr<const Shown> shown;
  // The list drawn, with its narrowing words.
  std::string list;
  // A long list's drawing kept while another list stands in for it (a search over it), to be
  // drawn again from when its inputs come back.
  std::shared_ptr<Drawn> aside;
};

}  // namespace zarno::main_view::stream
