/*
 * Loads a search whose answer is marked as cut and checks what the list then shows: the rows with
 * a note that the search stopped, or an empty list whose title tells of it. The answer is put in
 * place before the window opens, and the tests read nothing but the window's inputs.
 */
#include <format>
#include <string>

#include <gtest/gtest.h>

#include "tests/main_view/window.hpp"
#include "tests/support/desk.hpp"

namespace zarno::main_view {
namespace {

// A search that ran past its time: the window's requests reach the HTTP plug-in, whose search
// answer says it was cut after the rows given.
class CutSearchTest : public testing::WindowTest {
 protected:
  MainView& search_with(std::string rows) {
    commands_->answer =
        [rows](std::string command,
               json::Value arguments) -> async::Task<std::expected<json::Value, std::string>> {
      const std::string_view url = arguments.at("url").as_string();
      // Whatever is not a search gets null, so the rows on screen can only come from the answer
      // below.
      if (command != "http:get" || !url.contains("/search?")) co_return json::Value(nullptr);
      co_return client::http(200,
                             std::format(R"({{"query":"s* OR t*","rows":[{}],"cut":true}})", rows));
    };
    auto& view = open({.hosted_base = "https://hosted.example"});
    app_->accounts.set(std::vector<server::AccountResponse>(1));
    // The load is given no query of its own and takes it from the state, so this comes first.
    view.state()->query = "s* OR t*";
    run(view.load(std::nullopt));
    return view;
  }

  json::Value shown(ravu::ui::InputSlot slot) { return handle_->input(slot.index); }
};

TEST_F(CutSearchTest, ShowsWhatWasFoundAndSaysTheSearchStopped) {
  std::string rows;
  for (int i = 0; i < 40; ++i) {
    // The comma goes before each row but the first, which keeps the array valid JSON.
    rows += std::format(
        R"({}{{"message_id":"m{}","subject":"s{}","from":"a@example.org","from_name":null,)"
        R"("date":{},"snippet":null,"unread":false,"has_attachment":false,"account":"a",)"
        R"("count":1,"state":null,"until":null}})",
        i == 0 ? "" : ",", i, i, 1700000000 - i);
  }
  search_with(rows);
  EXPECT_EQ(shown(input::stream), json::Value("mail"));
  EXPECT_EQ(shown(input::search_cut_shown), json::Value(true));
  EXPECT_EQ(shown(input::list_header_shown), json::Value(true));
}

TEST_F(CutSearchTest, SaysTheSearchTookTooLongWhenItFoundNothingFirst) {
  search_with("");
  EXPECT_EQ(shown(input::stream), json::Value("empty"));
  EXPECT_EQ(shown(input::empty_title), json::Value("The search for “s* OR t*” took too long"));
  // The title carries the message here, so the separate note stays hidden.
  EXPECT_EQ(shown(input::search_cut_shown), json::Value(false));
}

}  // namespace
}  // namespace zarno::main_view
