#include <format>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "ravu/native/linux/kinds/list_model.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"

namespace ravu::native::testing {
namespace {

// A model grouped by "day", whose rows are named by their keys: "a1" is in day "a", "-1" has no
// day.
struct Days {
  gtk::Ref<RavuListModel> model = kinds::list_model_new("day");
  int made = 0;

  void insert(std::uint32_t position, char day) {
    auto key = std::format("{}{}", day, ++made);
    auto item = day == '-' ? std::string("{}") : std::format(R"({{"day":"{}"}})", day);
    ASSERT_TRUE(kinds::model_insert(model.get(), position,
                                    kinds::native_row_new(model.get(), key, *json::parse(item))));
  }
  // The runs the model answers, asked for at every position, as "start-end" apart; a position
  // whose answer is not the run it started in shows as "!position".
  std::string runs() {
    std::string out;
    auto size = kinds::model_size(model.get());
    for (guint at = 0; at < size;) {
      guint start = 0, end = 0;
      gtk_section_model_get_section(GTK_SECTION_MODEL(model.get()), at, &start, &end);
      out += std::format("{}{}-{}", out.empty() ? "" : " ", start, end);
      for (auto inside = at + 1; inside < end && inside < size; ++inside) {
        guint other_start = 0, other_end = 0;
        gtk_section_model_get_section(GTK_SECTION_MODEL(model.get()), inside, &other_start,
                                      &other_end);
        if (other_start != start || other_end != end) out += std::format(" !{}", inside);
      }
      if (end <= at) return out + " (no progress)";
      at = end;
    }
    guint start = 0, end = 0;
    gtk_section_model_get_section(GTK_SECTION_MODEL(model.get()), size, &start, &end);
    return out + std::format(" | {}-{}", start, end == G_MAXUINT ? "max" : std::to_string(end));
  }
};

TEST(ListSections, RunsOfOneDayFollowInsertsMovesAndRemovals) {
  Days days;
  EXPECT_EQ(days.runs(), " | 0-max");
  for (auto day : std::string_view("aab-b")) days.insert(kinds::model_size(days.model.get()), day);
  EXPECT_EQ(days.runs(), "0-2 2-3 3-4 4-5 | 5-max");
  struct Step {
    const char* what;
    std::function<void()> change;
    const char* runs;
  };
  const Step steps[] = {
      {"a row of the next day joins its run", [&] { days.insert(2, 'b'); },
       "0-2 2-4 4-5 5-6 | 6-max"},
      {"a row splits a run", [&] { days.insert(1, 'c'); }, "0-1 1-2 2-3 3-5 5-6 6-7 | 7-max"},
      {"a row at the top joins the first run", [&] { days.insert(0, 'a'); },
       "0-2 2-3 3-4 4-6 6-7 7-8 | 8-max"},
      {"removing the splitting row joins the runs around it",
       [&] { kinds::model_remove_range(days.model.get(), 2, 1); }, "0-3 3-5 5-6 6-7 | 7-max"},
      {"moving a row into another run splits it",
       [&] { kinds::model_move(days.model.get(), 0, 5); }, "0-2 2-4 4-5 5-6 6-7 | 7-max"},
      {"removing runs down to one row", [&] { kinds::model_remove_range(days.model.get(), 0, 6); },
       "0-1 | 1-max"},
      {"removing the last row", [&] { kinds::model_remove_range(days.model.get(), 0, 1); },
       " | 0-max"},
  };
  for (const auto& step : steps) {
    step.change();
    EXPECT_EQ(days.runs(), step.runs) << step.what;
  }
}

// A row made from its text as a batch brought it has its day before anything reads the rest of it,
// and its item reads back whole.
TEST(ListSections, ARowMadeFromItsTextTakesItsDayFromIt) {
  Days days;
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"a", R"({"subject":"{\"day\":\"x\"}","day":"a","n":1})"},
      {"a", R"({ "day" : "a" })"},
      {"", R"({"day":7})"},
      {"b\"q", R"({"day":"b\"q"})"},
  };
  for (const auto& [day, text] : rows) {
    auto row = kinds::native_row_from_text(days.model.get(), "k", text);
    ASSERT_TRUE(row) << text;
    EXPECT_EQ(kinds::row_data(row.get()).section, day) << text;
    EXPECT_EQ(json::Value(kinds::row_data(row.get()).item()), *json::parse(text)) << text;
  }
  EXPECT_FALSE(kinds::native_row_from_text(days.model.get(), "k", R"(["day","a"])"));
}

}  // namespace
}  // namespace ravu::native::testing
