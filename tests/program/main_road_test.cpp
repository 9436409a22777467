// The main window's everyday road, driven with real keys in the real program against the demo
// service; what the keys did is read back from the service.

#include <format>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/program/accessible_tree.hpp"
#include "tests/program/desktop.hpp"
#include "tests/program/quit_faults.hpp"

namespace zarno {
namespace {

using namespace std::chrono_literals;

// The inbox rows that the service lists: message id to whether it is unread, and the ids in order.
std::pair<std::map<std::string, bool>, std::vector<std::string>> inbox(Desktop& desktop) {
  std::map<std::string, bool> unread;
  std::vector<std::string> order;
  const auto value = desktop.get("/workflow/views/inbox");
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

TEST(MainRoad, EnterReadsTheRowBackspaceTrashesItAndAnAbandonedMessageLeavesNoDraft) {
  Desktop desktop;
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  const auto [before, order] = inbox(desktop);
  ASSERT_GE(order.size(), 3u);
  const auto& second = order[1];
  ASSERT_TRUE(before.at(second));
  const auto drafts = desktop.get("/drafts");

  // j then Enter opens the second row, which is seen.
  desktop.keys("j Return");
  EXPECT_TRUE(Desktop::wait_for([&] {
    const auto rows = inbox(desktop).first;
    return rows.contains(second) && !rows.at(second);
  })) << desktop.errors();
  EXPECT_TRUE(inbox(desktop).first.at(order[0]));

  // Backspace trashes the thread being read once its undo time is over.
  desktop.keys("BackSpace");
  EXPECT_TRUE(Desktop::wait_for([&] { return !inbox(desktop).first.contains(second); }, 30s));
  EXPECT_EQ(inbox(desktop).second.size(), order.size() - 1);

  // c opens a new message; Escape closes it untouched, keeping no draft.
  desktop.keys("c");
  ASSERT_FALSE(desktop.window("^New message$").empty()) << desktop.errors();
  desktop.keys("Escape");
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(desktop.get("/drafts"), drafts);

  // The quit asked for by a second launch is clean.
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
  const auto errors = desktop.errors();
  EXPECT_THAT(quit_faults(errors), ::testing::IsEmpty()) << errors;
  EXPECT_TRUE(errors.contains("ravu: clean shutdown")) << errors;
}

// A menu opened and closed with the mouse leaves the focus where it was: Enter then reads the
// list's row, as it did before the menu, instead of opening the menu again.
TEST(MainRoad, EnterAfterAMenuClosedByTheMouseReadsTheRow) {
  Desktop desktop({.window_manager = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  const auto [before, order] = inbox(desktop);
  ASSERT_FALSE(order.empty());
  ASSERT_TRUE(before.at(order[0]));
  const auto size = desktop.size();
  ASSERT_TRUE(size.has_value());
  // Sort stands in the head bar left of the window's own buttons; the bar is empty further left.
  desktop.click(size->first - 142, 30);
  std::this_thread::sleep_for(1s);
  desktop.click(size->first - 250, 30);
  std::this_thread::sleep_for(1s);
  desktop.keys("Return");
  EXPECT_TRUE(Desktop::wait_for([&] { return !inbox(desktop).first.at(order[0]); }))
      << desktop.errors();
}

// The keys of a list act on the list that is shown: after going to All Files, j and Enter open
// the second file's message, not the control that had the focus before.
TEST(MainRoad, EnterInTheFilesListOpensTheFileSteppedTo) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  const auto files = desktop.get("/files");
  ASSERT_GE(files.at("rows").as_array().size(), 2u);
  const std::string_view second =
      files.at("rows").as_array()[1].as_object().at("subject").as_string();
  const auto subject = std::format("\n{}\n", second);

  desktop.keys("g f", 150ms);
  std::this_thread::sleep_for(1500ms);
  desktop.keys("j");
  std::this_thread::sleep_for(1s);
  ASSERT_FALSE(shown_texts(desktop).contains(subject));
  desktop.keys("Return");
  std::string texts;
  EXPECT_TRUE(Desktop::wait_for([&] {
    texts = shown_texts(desktop);
    return texts.contains(subject);
  })) << texts;
}

}  // namespace
}  // namespace zarno
