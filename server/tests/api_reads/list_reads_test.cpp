/*
 * Checks the routes that list mail, files, tags, search results and senders, along with the
 * functions that read their query parameters. Most route tests share a fixture of three messages
 * from one sender in three threads, so expected totals and orders follow from those rows. Replies
 * are checked against the route's schema and then read into the response types. The SearchBudget
 * tests build their own workspace with no time to spend, to see which lists are cut short and
 * which are read whole.
 */
#include <format>
#include <utility>

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "server/src/api/list_query.hpp"
#include "server/src/api/list_records.hpp"
#include "server/src/api/senders.hpp"
#include "server/tests/api_reads/reads_fixture.hpp"

namespace zarno::server::api {
namespace {

using testing::received;
using testing::ServedWorkspace;

TEST(ListPage, ChecksFilterOrderOffsetAndLimitInTurn) {
  struct Case {
    ListQuery query;
    // Also selects the branch taken in the loop below. When it is absent, offset and limit are the
    // values expected back, and their initial values are the defaults that page() must supply.
    std::optional<std::string_view> code;  // absent: accepted
    std::uint32_t offset = 0;
    std::uint32_t limit = 100;
  };
  // An empty limit counts as absent and gives 100, while an empty offset or order is refused. A
  // leading plus or zeros are accepted, a leading space is not. The limits are tried on both
  // sides: 500 and 501, and 4294967295, the largest 32-bit value, and one more. The last case has
  // two faults and must report the order.
  const Case cases[] = {
      {{}, {}},
      {{.limit = ""}, {}},
      {{.limit = "+7"}, {}, 0, 7},
      {{.limit = "007"}, {}, 0, 7},
      {{.limit = "500"}, {}, 0, 500},
      {{.limit = "0"}, "invalid_limit"},
      {{.limit = "501"}, "invalid_limit"},
      {{.limit = "-1"}, "invalid_limit"},
      {{.limit = " 5"}, "invalid_limit"},
      {{.limit = "99999999999999999999999"}, "invalid_limit"},
      {{.offset = "4294967295"}, {}, 4294967295u},
      {{.offset = "4294967296"}, "invalid_offset"},
      {{.offset = ""}, "invalid_offset"},
      {{.offset = "+"}, "invalid_offset"},
      {{.order = ""}, "invalid_order"},
      {{.order = "Newest"}, "invalid_order"},
      {{.order = "relevance"}, "invalid_order"},
      {{.order = "bad", .limit = "0"}, "invalid_order"},
  };
  for (const auto& c : cases) {
    auto window = page(c.query, model::ListOrder::unread, kViewOrders);
    // Names the failing case, and "-" tells an absent parameter from an empty one.
    SCOPED_TRACE(std::format("order={} offset={} limit={}", c.query.order.value_or("-"),
                             c.query.offset.value_or("-"), c.query.limit.value_or("-")));
    if (c.code) {
      ASSERT_FALSE(window);
      EXPECT_EQ(window.error().status, 400);
      EXPECT_EQ(window.error().code, *c.code);
    } else {
      ASSERT_TRUE(window) << window.error().message;
      EXPECT_EQ(window->offset, c.offset);
      EXPECT_EQ(window->limit, c.limit);
    }
  }
  const auto refused = page({.order = "x"}, model::ListOrder::unread, kViewOrders).error();
  EXPECT_EQ(refused.message, "order must be one of unread, newest, oldest");
  // A filter that does not parse is answered before a bad limit.
  const auto bad_filter =
      page({.filter = "\"open", .limit = "0"}, model::ListOrder::unread, kViewOrders).error();
  EXPECT_EQ(bad_filter.status, 400);
  // A bad limit would also be a 400 but would carry the code invalid_limit, so the missing code is
  // what shows that the filter was answered first.
  EXPECT_EQ(bad_filter.code, std::nullopt);
}

TEST(SearchText, RefusesBlankTermsAndKeepsOthersAsGiven) {
  // The surrounding spaces survive: blankness is tested without trimming the text that is handed
  // on.
  EXPECT_EQ(search_text(" word "), " word ");
  for (const auto& blank : {std::optional<std::string>(), std::optional<std::string>("  ")}) {
    EXPECT_EQ(search_text(blank).error().message, "missing or empty query parameter q");
  }
}

class ListReads : public ::testing::Test {
 protected:
  ListReads() {
    auto report = received("m1@example.org", "t1", 100);
    report.attachments = {{.part_id = "2",
                           .filename = "Invoice.pdf",
                           .content_type = "application/pdf",
                           .size = 10,
                           .disposition = "attachment"}};
    // Set by hand beside the attachment list, since the message is stored as it is built here.
    report.tags.push_back("has:attachment");
    auto tagged = received("m2@example.org", "t2", 200);
    // A placement tag, there so that the tag list has something to leave out.
    tagged.tags.push_back("landing:rule:x");
    served_.store({report, tagged, received("m3@example.org", "t3", 300)});
  }

  ServedWorkspace served_;
};

TEST_F(ListReads, ViewPageCountsTheWholeView) {
  // Newest first is m3, m2, m1, so skipping two leaves m1. The total still counts the three
  // messages, whatever the page holds.
  const auto answer = served_.get("/workflow/views/everything?order=newest&offset=2&limit=1");
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(served_.validate("/workflow/views/{name}", answer), "valid");
  const auto view = must(json::read<ViewPage>(answer.body));
  ASSERT_EQ(view.rows.size(), 1);
  EXPECT_EQ(view.rows[0].message_id, "m1@example.org");
  EXPECT_EQ(view.total, 3);
  EXPECT_TRUE(must(json::read<ViewPage>(served_.get("/workflow/views/everything?offset=9").body))
                  .rows.empty());
}

TEST_F(ListReads, ViewNamesAreCheckedFirst) {
  // "files" has counts, as the test below shows, but cannot be listed as a view.
  const auto files = served_.get("/workflow/views/files");
  EXPECT_EQ(files.status, 404);
  EXPECT_NE(files.body.find("valid views: "), std::string::npos) << files.body;
  // The limit is invalid too, but the unknown name decides, so this is a 404 and not a 400.
  EXPECT_EQ(served_.get("/workflow/views/nothing?limit=0").status, 404);
  EXPECT_EQ(served_.get("/workflow/views/nothing/counts").status, 404);
  EXPECT_EQ(served_.get("/workflow/views/everything?limit=1&limit=2").status, 400);
}

TEST_F(ListReads, CountsOfOneViewAndOfAll) {
  const auto one = served_.get("/workflow/views/everything/counts");
  ASSERT_EQ(one.status, 200) << one.body;
  EXPECT_EQ(served_.validate("/workflow/views/{name}/counts", one), "valid");
  const auto counts = must(json::read<ViewCounts>(one.body));
  EXPECT_EQ(counts.total, 3);
  EXPECT_EQ(counts.latest, 300);
  const auto all = served_.get("/workflow/counts");
  ASSERT_EQ(all.status, 200) << all.body;
  EXPECT_EQ(served_.validate("/workflow/counts", all), "valid");
  const auto by_view = must(json::read<std::map<std::string, ViewCounts>>(all.body));
  // m1 is the one message with an attachment.
  EXPECT_EQ(by_view.at("files").total, 1);
  // A view without mail leaves its newest dates out.
  const auto empty = served_.get("/workflow/views/screened_out/counts").json().as_object();
  EXPECT_FALSE(empty.contains("latest"));
  EXPECT_FALSE(empty.contains("latest_unread"));
}

TEST_F(ListReads, FilesAreNarrowedByTextAndKind) {
  const auto answer = served_.get("/files?filter=invoice&kind=document");
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(served_.validate("/files", answer), "valid");
  const auto page = must(json::read<FilesResponse>(answer.body));
  EXPECT_EQ(page.total, 1);
  // A known kind without matches gives an empty list, whereas the unknown "video" below is
  // refused.
  EXPECT_EQ(must(json::read<FilesResponse>(served_.get("/files?kind=image").body)).total, 0);
  const auto kind = served_.get("/files?kind=video").json();
  EXPECT_EQ(kind.as_object().at("code").as_string(), "invalid_kind");
  const auto order = served_.get("/files?order=oldest").json();
  EXPECT_EQ(order.as_object().at("error").as_string(), "order must be one of newest");
}

TEST_F(ListReads, TagsLeavePlacementTagsOut) {
  const auto answer = served_.get("/tags");
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(served_.validate("/tags", answer), "valid");
  const auto tags = must(json::read<TagsResponse>(answer.body)).tags;
  // Without this the check below would also pass on an empty list.
  EXPECT_TRUE(std::ranges::contains(tags, "dir:received"));
  EXPECT_TRUE(
      std::ranges::none_of(tags, [](const auto& tag) { return tag.starts_with("landing:"); }));
}

TEST_F(ListReads, RankedSearchesAreCountedAndOthersAreNot) {
  const auto ranked = served_.get("/search?q=%20hello%20");
  ASSERT_EQ(ranked.status, 200) << ranked.body;
  EXPECT_EQ(served_.validate("/search", ranked), "valid");
  const auto counted = must(json::read<SearchResponse>(ranked.body));
  // The query is echoed with its spaces, as search_text keeps them.
  EXPECT_EQ(counted.query, " hello ");
  EXPECT_EQ(counted.total, 3);
  EXPECT_EQ(counted.rows.size(), 3);
  EXPECT_FALSE(ranked.json().as_object().contains("cut")) << "a search in time is whole";

  const auto plain = served_.get("/search?q=hello+from%3Aann%40example.org&limit=2");
  ASSERT_EQ(plain.status, 200) << plain.body;
  EXPECT_EQ(served_.validate("/search", plain), "valid");
  // With a sender term beside the word the total is left out, not sent as null, and the limit
  // still cuts the three matches to two.
  EXPECT_FALSE(plain.json().as_object().contains("total"));
  EXPECT_EQ(must(json::read<SearchResponse>(plain.body)).rows.size(), 2);

  // Relevance is refused for these two words although the message lists it as an order; the single
  // word above was ranked.
  const auto unranked = served_.get("/search?q=hello+world&order=relevance");
  EXPECT_EQ(unranked.status, 400);
  EXPECT_EQ(unranked.json().as_object().at("error").as_string(),
            "order must be one of relevance, newest, oldest");
  EXPECT_EQ(served_.get("/search?q=hello&order=unread").status, 400);
  // Plus signs decode to spaces, so this is a blank query and not a missing one.
  const auto blank = served_.get("/search?q=+++");
  EXPECT_EQ(blank.status, 400);
  EXPECT_EQ(blank.json().as_object().at("error").as_string(), "missing or empty query parameter q");

  // A search of many short wildcards, or of many words joined by OR, is refused before it is
  // run, in its text or its filter.
  std::string wildcards = "s*";
  // Makes 64 terms. They also exceed the 16 allowed with OR, yet the reply is about the short
  // wildcard, so that check speaks first.
  for (int i = 1; i < 64; ++i) wildcards += "+OR+s*";
  std::string words = "w0";
  // Makes 17 terms, w0 to w16, one more than is allowed.
  for (int i = 1; i < 17; ++i) words += std::format("+OR+w{}", i);
  for (const auto& [hostile, error] :
       {std::pair<std::string, std::string>{wildcards,
                                            "\"s*\" needs at least 2 characters besides *"},
        {words, "query joins more than 16 terms with OR"}}) {
    for (const std::string& target :
         {"/search?q=" + hostile, "/search?q=hello&filter=" + hostile}) {
      const auto refused = served_.get(target);
      EXPECT_EQ(refused.status, 400) << target;
      EXPECT_EQ(refused.json().as_object().at("error").as_string(), error);
    }
  }
}

// A search that runs past its time is stopped where it is, and says so, rather than hold a thread
// and a core for as long as its query asks.
TEST(SearchBudget, ASearchPastItsTimeAnswersThatItWasCut) {
  // With a budget of zero, time has run out by the first look at the clock, so the result does not
  // depend on how fast the machine is.
  ServedWorkspace served({}, std::chrono::nanoseconds(0));
  // Enough mail that the search takes more than the few steps between two looks at the clock.
  for (int i = 0; i < 200; ++i) {
    served.store({received(std::format("m{}@example.org", i), std::format("t{}", i), 100 + i)});
  }
  // Makes 16 terms joined by OR, the most that is accepted, so the query is run and then cut
  // instead of being refused.
  std::string crowded = "s";
  for (int i = 1; i < 16; ++i) crowded += "+OR+s";
  for (const auto* query : {"hello", crowded.c_str()}) {
    const auto cut = served.get(std::format("/search?q={}&order=newest", query));
    ASSERT_EQ(cut.status, 200) << cut.body;
    EXPECT_EQ(served.validate("/search", cut), "valid");
    const auto json = cut.json();
    const auto& answer = json.as_object();
    ASSERT_TRUE(answer.contains("cut")) << query;
    EXPECT_EQ(answer.at("cut"), true) << query;
    // A cut search is a 200 without partial results: no rows, and no total that could be taken for
    // the real one.
    EXPECT_TRUE(answer.at("rows").as_array().empty());
    EXPECT_FALSE(answer.contains("total"));
  }
}

// A filtered list costs what its filter asks, as a search does: it is stopped at the same time and
// says so, and a list without a filter is read whole as before.
TEST(SearchBudget, AFilteredListPastItsTimeAnswersThatItWasCut) {
  ServedWorkspace served({}, std::chrono::nanoseconds(0));
  for (int i = 0; i < 200; ++i) {
    auto message = received(std::format("m{}@example.org", i), std::format("t{}", i), 100 + i);
    // Gives /files the same 200 entries as the view, so one expected total serves both.
    message.attachments = {{.part_id = "2",
                            .filename = std::format("Invoice {}.pdf", i),
                            .content_type = "application/pdf",
                            .size = 10,
                            .disposition = "attachment"}};
    message.tags.push_back("has:attachment");
    served.store({message});
  }
  // The same empty budget applies here, but these lists are not cut. The last filter decodes to a
  // space and counts as no filter; its page is limited to 100 by default, while the total stays
  // 200.
  for (const auto* whole : {"/workflow/views/everything?limit=500", "/files?limit=500",
                            "/workflow/views/everything?filter=+"}) {
    const auto answer = served.get(whole);
    ASSERT_EQ(answer.status, 200) << whole << ": " << answer.body;
    EXPECT_FALSE(answer.json().as_object().contains("cut")) << whole;
    EXPECT_EQ(answer.json().as_object().at("total"), 200) << whole;
  }
  // Moves the mail to the screener, so that /screener/out has something to search. It comes after
  // the whole lists were checked.
  must(served.open().set_verdict("ann@example.org", model::Verdict::out));
  // 64 excluded words, accepted because they are not joined by OR.
  std::string negated = "-zq0";
  for (int i = 1; i < 64; ++i) negated += std::format("+-zq{}", i);
  // The template is what validate() looks up, so it is kept apart from the path that is requested.
  for (const std::string route : {"/workflow/views/{name}", "/files", "/screener/out"}) {
    const std::string path =
        route == "/workflow/views/{name}" ? "/workflow/views/everything" : route;
    for (const auto& filter : {std::string("hello"), negated}) {
      const auto cut = served.get(std::format("{}?filter={}", path, filter));
      ASSERT_EQ(cut.status, 200) << path << ": " << cut.body;
      EXPECT_EQ(served.validate(route, cut), "valid") << path;
      const auto json = cut.json();
      const auto& answer = json.as_object();
      ASSERT_TRUE(answer.contains("cut")) << path << "?filter=" << filter;
      EXPECT_EQ(answer.at("cut"), true);
      EXPECT_TRUE(answer.at("rows").as_array().empty());
    }
  }
}

TEST_F(ListReads, PendingSendersAndScreenedOutMail) {
  const auto pending = served_.get("/senders/pending");
  ASSERT_EQ(pending.status, 200) << pending.body;
  EXPECT_EQ(served_.validate("/senders/pending", pending), "valid");
  const auto senders = must(json::read<SenderPage>(pending.body));
  ASSERT_EQ(senders.total, 1);
  EXPECT_EQ(senders.rows.at(0).sender, "ann@example.org");
  // Three threads make three conversations, while the total above counts senders.
  EXPECT_EQ(senders.rows.at(0).conversations, 3);
  EXPECT_EQ(served_.get("/senders/pending?order=oldest").status, 400);

  must(served_.open().set_verdict("ann@example.org", model::Verdict::out));
  const auto out = served_.get("/screener/out?limit=2");
  ASSERT_EQ(out.status, 200) << out.body;
  EXPECT_EQ(served_.validate("/screener/out", out), "valid");
  const auto view = must(json::read<ViewPage>(out.body));
  EXPECT_EQ(view.total, 3);
  EXPECT_EQ(view.rows.size(), 2);
  // Screening her out is a decision, so she no longer waits.
  EXPECT_EQ(must(json::read<SenderPage>(served_.get("/senders/pending").body)).total, 0);
}

TEST_F(ListReads, SenderDetailGivesTheDecisionRulesAndPlacedMail) {
  {
    auto bucket = served_.open();
    // Matches one of the three messages, which the detail must report as the rule's match count.
    must(bucket.create_rule("Bills", "subject:t1", {}, false));
  }
  const auto waiting = served_.get("/senders/ann%40example.org?filter=hello");
  ASSERT_EQ(waiting.status, 200) << waiting.body;
  EXPECT_EQ(served_.validate("/senders/{sender}", waiting), "valid");
  const auto detail = must(json::read<SenderDetail>(waiting.body));
  EXPECT_EQ(detail.decision, "requests");
  EXPECT_EQ(detail.approved_to, std::nullopt);
  ASSERT_EQ(detail.rules.size(), 1);
  EXPECT_EQ(detail.rules[0].name, "Bills");
  EXPECT_EQ(detail.rules[0].matches, 1);
  ASSERT_EQ(detail.messages.size(), 3);
  // The messages come newest first, and the word in the filter leaves the three in place.
  EXPECT_EQ(detail.messages[0].message_id, "m3@example.org");
  EXPECT_TRUE(detail.messages[0].why.starts_with("Its sender is waiting in "));
  EXPECT_FALSE(
      waiting.json().as_object().at("messages").as_array()[0].as_object().contains("after"));

  must(served_.open().set_verdict("ann@example.org", model::Verdict::in));
  const auto approved =
      must(json::read<SenderDetail>(served_.get("/senders/ann%40example.org").body));
  EXPECT_EQ(approved.decision, "approved");
  // Set by the approval; it was absent while she was waiting.
  EXPECT_TRUE(approved.approved_to);
  // An unclosed quote makes the filter unreadable, which is refused here as in the view lists.
  EXPECT_EQ(served_.get("/senders/ann%40example.org?filter=%22open").status, 400);
}

}  // namespace
}  // namespace zarno::server::api
