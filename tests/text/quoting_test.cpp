/*
 * Checks how plain message text is split, rewrapped and turned into the HTML blocks of a reply or
 * a forward. split_quote parts new text from the quote at the end of a message, and reflow joins
 * lines that were wrapped. text_block makes an escaped paragraph, the form that also appears
 * inside the results of quote_block, forward_block and signature_block. with_signature finds the
 * old signature by its exact block at the end of the body, so a change to how text_block writes
 * text would also change which signatures are found.
 */
#include "src/text/quoting.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace zarno::text {
namespace {

TEST(SplitQuote, CutsAQuoteThatRunsToTheEnd) {
  struct Case {
    std::string message;
    std::string text;
    std::optional<std::string> quote;
  };
  // Blank lines between the two parts and at the end belong to neither. A separator line needs at
  // least two dashes and the words "original message" in any case, so one dash or a bare
  // "original" is not enough. An attribution must end in "wrote:", with blanks allowed after it.
  const Case cases[] = {
      {"Thanks!\n\nOn Tue, Ann wrote:\n\n> Hi\n> there\n", "Thanks!",
       "On Tue, Ann wrote:\n\n> Hi\n> there"},
      {"> only quote", "", "> only quote"},
      {"Hi\n-----Original Message-----\n> a\n\n> b", "Hi",
       "-----Original Message-----\n> a\n\n> b"},
      {"Hi\n--Original message\n> a", "Hi", "--Original message\n> a"},
      {"Hi\nJane wrote:  \n> a", "Hi", "Jane wrote:  \n> a"},
      // Only the first non-blank line above the quote is looked at.
      {"Hi\nAnn wrote:\nBob\n> a", "Hi\nAnn wrote:\nBob", "> a"},
      // A line that only looks like an attribution stays with the new text.
      {"Hi\n-- original\n> a", "Hi\n-- original", "> a"},
      {"Hi\n- Original Message\n> a", "Hi\n- Original Message", "> a"},
      {"Hi\nJane wrote: hello\n> a", "Hi\nJane wrote: hello", "> a"},
      // Attribution lines and blanks may follow the first quoted line.
      {"Hi\n> a\n---------- Forwarded message ---------\n \n> b", "Hi",
       "> a\n---------- Forwarded message ---------\n \n> b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(split_quote(c.message), (SplitQuote{c.text, c.quote})) << c.message;
  }
}

TEST(SplitQuote, LeavesAMessageWithoutAQuoteAtItsEndWhole) {
  // Without a quote the message comes back untouched, trailing blanks and newlines included. A
  // quote mark must be the first character of its line, and a single ordinary line after the quote
  // is enough to keep it in the text.
  for (const std::string message : {"> a\nreply below", "Hi\n  > not a quote", "Plain text \n\n",
                                    "", "Hi\n> a\nJane wrote: more"}) {
    EXPECT_EQ(split_quote(message), (SplitQuote{message, std::nullopt})) << message;
  }
}

TEST(TextBlock, JoinsWordsAndEscapesEachLine) {
  // A run of blanks becomes one space, and it vanishes at the start or end of the text but not
  // before a line break. That keeps the space in the "-- " separator. Just < and & are escaped, so
  // the result fits between tags and not inside an attribute value.
  const std::pair<std::string, std::string> cases[] = {
      {"", "<p></p>"},
      {"a  b\n\nc", "<p>a b<br><br>c</p>"},
      {"x < y & z > w \"q\" 'a'", "<p>x &lt; y &amp; z > w \"q\" 'a'</p>"},
      {"-- \nJane", "<p>-- <br>Jane</p>"},
      {"  lead\ttab  ", "<p>lead tab</p>"},
      {"a\r\nb\r", "<p>a <br>b</p>"},
      {"a\u00A0\nb", "<p>a <br>b</p>"},
      {"a\n", "<p>a<br></p>"},
      {"   \nb", "<p><br>b</p>"},
  };
  for (const auto& [text, html] : cases) EXPECT_EQ(text_block(text), html) << text;
}

TEST(Reflow, JoinsWrappedLinesOfTheSameDepth) {
  const std::string seventy(70, 'a');
  const std::string fifty_nine(59, 'b');
  // The quote mark counts towards the length: 2 + 58 makes 60, which is just enough for the next
  // line to be joined.
  const std::string quoted_sixty = "> " + std::string(58, 'c');
  const std::string sixty_letters = std::string(20, 'a') + std::string(40, 'e') + "\u00E9";
  // A line of 60 or more characters is taken as wrapped and pulls up the next one, while 59 is too
  // short. Lines of different quote depth are never joined, and an empty line, quoted or not,
  // keeps paragraphs apart. Carriage returns and blanks at the wrap shrink to one space.
  const std::pair<std::string, std::string> cases[] = {
      {seventy + "\nsecond part", seventy + " second part"},
      {fifty_nine + "\nsecond part", fifty_nine + "\nsecond part"},
      {quoted_sixty + "\n> > next", quoted_sixty + "\n> > next"},
      {quoted_sixty + "\n> continued", quoted_sixty + " continued"},
      {seventy + "\n\nnext", seventy + "\n\nnext"},
      {quoted_sixty + "\n>\n> next", quoted_sixty + "\n>\n> next"},
      {seventy + "  \r\nsecond \r\nthird", seventy + " second third"},
      // Characters, not bytes, are counted.
      {std::string(30, 'x') + std::string(29, 'y') + "\u00E9\nz",
       std::string(30, 'x') + std::string(29, 'y') + "\u00E9 z"},
      {std::string(29, 'y') + "\u00E9\u00E9\u00E9\u00E9\u00E9\nz",
       std::string(29, 'y') + "\u00E9\u00E9\u00E9\u00E9\u00E9\nz"},
  };
  for (const auto& [text, flowed] : cases) EXPECT_EQ(reflow(text), flowed) << text;
  EXPECT_EQ(reflow(sixty_letters + "\nf"), sixty_letters + " f");
}

TEST(QuoteBlock, QuotesTheReflowedEarlierText) {
  EXPECT_EQ(quote_block(std::nullopt), "");
  EXPECT_EQ(quote_block(""), "");
  // Blanks alone count as no earlier text, so no empty quote appears.
  EXPECT_EQ(quote_block("  \n "), "");
  EXPECT_EQ(quote_block("\n  Hi <you>\n"), "<blockquote><p>Hi &lt;you></p></blockquote>");
  // At 64 characters the line counts as wrapped, so the joined result shows that reflow ran before
  // the HTML was made; afterwards a <br> would stand there.
  const std::string long_line(64, 'w');
  EXPECT_EQ(quote_block(long_line + "\nend"),
            "<blockquote><p>" + long_line + " end</p></blockquote>");
}

TEST(ForwardBlock, PutsTheHeaderAboveTheBody) {
  const std::string header = "From: Ann\nSubject: Plans";
  // The empty paragraph sets the header apart from the body. With a blank or absent body it goes
  // too, as the next cases show.
  EXPECT_EQ(forward_block(header, "\nSee you\n"),
            "<blockquote><p>From: Ann<br>Subject: Plans</p><p></p><p>See you</p></blockquote>");
  EXPECT_EQ(forward_block(header, " "),
            "<blockquote><p>From: Ann<br>Subject: Plans</p></blockquote>");
  EXPECT_EQ(forward_block(header, std::nullopt),
            "<blockquote><p>From: Ann<br>Subject: Plans</p></blockquote>");
}

TEST(Signature, BlockStandsUnderTheSeparator) {
  EXPECT_EQ(signature_block(std::nullopt), "");
  EXPECT_EQ(signature_block(""), "");
  EXPECT_EQ(signature_block("Jane"), "<p>-- <br>Jane</p>");
  // A signature of one blank still gets its separator line; just an empty or absent one gives no
  // block.
  EXPECT_EQ(signature_block(" "), "<p>-- <br></p>");
  EXPECT_EQ(signature_block("Jane\nA & B"), "<p>-- <br>Jane<br>A &amp; B</p>");
}

TEST(Signature, SwapsTheBlockAtTheEndOfTheBody) {
  struct Case {
    std::string body;
    std::optional<std::string> old_signature, new_signature;
    std::string result;
  };
  // A new signature never stands alone: if the body is empty, or becomes empty once the old block
  // is cut, an empty paragraph goes in front to leave room for typing. Removing the old one
  // without a successor leaves the body truly empty.
  const Case cases[] = {
      {"", std::nullopt, "Jane", "<p></p><p>-- <br>Jane</p>"},
      {"", std::nullopt, std::nullopt, ""},
      {"<p>Hi</p><p>-- <br>Jane</p>", "Jane", "Bob", "<p>Hi</p><p>-- <br>Bob</p>"},
      {"<p>-- <br>Jane</p>", "Jane", std::nullopt, ""},
      {"<p>-- <br>Jane</p>", "Jane", "Bob", "<p></p><p>-- <br>Bob</p>"},
      // An edited signature stays, and the new one is added after it.
      {"<p>Hi</p><p>-- <br>Jane D.</p>", "Jane", "Bob",
       "<p>Hi</p><p>-- <br>Jane D.</p><p>-- <br>Bob</p>"},
      {"<p>Hi</p>", std::nullopt, "Bob", "<p>Hi</p><p>-- <br>Bob</p>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(with_signature(c.body, c.old_signature, c.new_signature), c.result) << c.body;
  }
}

}  // namespace
}  // namespace zarno::text
