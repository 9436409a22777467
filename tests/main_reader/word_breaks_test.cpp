#include "src/main_view/reader/word_breaks.hpp"

#include <string>

#include <gtest/gtest.h>

namespace zarno::main_view::reader {
namespace {

std::string times(std::string_view piece, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += piece;
  return out;
}

// The HTML with every break taken out again.
std::string without_breaks(std::string html) {
  for (auto at = html.find("<wbr>"); at != std::string::npos; at = html.find("<wbr>", at)) {
    html.erase(at, 5);
  }
  return html;
}

TEST(WordBreaks, BreakOnlyTheTextOfOverlongWordsAndKeepEveryCharacter) {
  const auto step = kWordBreakStep;
  const auto h = [](std::size_t count) { return std::string(count, 'h'); };
  const auto address = "https://example.org/" + h(200);
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"<p>A short letter, with words of every day.</p>",
       "<p>A short letter, with words of every day.</p>"},
      {"<p>" + h(2 * step + 2) + "</p>",
       "<p>" + h(step) + "<wbr>" + h(step) + "<wbr>" + h(2) + "</p>"},
      // White space ends a word; a tag does not.
      {h(step) + " " + h(step) + "\n" + h(step), h(step) + " " + h(step) + "\n" + h(step)},
      {"<b>" + h(step) + "</b>" + h(1), "<b>" + h(step) + "</b><wbr>" + h(1)},
      // Markup and what is not text stay whole.
      {"<a href=\"" + address + "\" title='a > b'>go</a>",
       "<a href=\"" + address + "\" title='a > b'>go</a>"},
      {"<style>p{background:url(" + address + ")}</style><!-- " + h(300) + " -->",
       "<style>p{background:url(" + address + ")}</style><!-- " + h(300) + " -->"},
      {"<STYLE>" + h(100) + "</p></Style>" + h(1), "<STYLE>" + h(100) + "</p></Style>" + h(1)},
      {times("&amp;", step + 1), times("&amp;", step) + "<wbr>&amp;"},
      {times("&#x26;", step) + "&#38;", times("&#x26;", step) + "<wbr>&#38;"},
      // A "<" that opens no tag is text.
      {h(step) + "<3", h(step) + "<wbr><3"},
      // A character is never cut, nor a mark or a joined emoji taken from the one before it.
      {times("\u00e9", step + 1), times("\u00e9", step) + "<wbr>\u00e9"},
      {h(step) + "\u0301\u0301x", h(step) + "\u0301\u0301<wbr>x"},
      {h(step - 1) + "\U0001F469\u200D\U0001F4BBx",
       h(step - 1) + "\U0001F469\u200D\U0001F4BB<wbr>x"},
  };
  for (const auto& c : cases) {
    const auto broken = with_word_breaks(c.in);
    EXPECT_EQ(broken, c.out) << c.in;
    EXPECT_EQ(without_breaks(broken), c.in);
  }
}

}  // namespace
}  // namespace zarno::main_view::reader
