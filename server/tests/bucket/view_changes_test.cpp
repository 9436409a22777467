/*
 * Tests what renaming or removing a view does to the places that mention it. The first test
 * rewrites query strings on their own. The fixture then stores a view called news and refers to it
 * from routes, landing tags, a rule, preferences and a queued action, so that one rename or
 * removal can be checked against all of them. The last test shows that such a change is applied as
 * a whole or not at all.
 */
#include "server/src/bucket/view_changes.hpp"

#include <gtest/gtest.h>

#include "server/tests/bucket/bucket_fixture.hpp"

namespace zarno::server {
namespace {

using bucket::ViewRename;
using testing::BucketFile;
using testing::received;
using testing::texts;

const std::vector<ViewRename> kNewsToUpdates{{"news", "updates"}};

TEST(ViewQueries, OnlyWordsThatNameTheViewAreRewritten) {
  struct Case {
    std::string_view query;
    std::string_view expected;
  };
  // Rewriting works on whole words: spacing and brackets stay as they are, and news1 is a
  // different name. The prefixes are case-sensitive, a minus is accepted before tag: but not
  // before view:, and quoted text is left alone. A quote that is never closed protects everything
  // up to the end of the query.
  for (const auto& [query, expected] : {
           Case{"view:news OR (route:news tag:landing:news)\t-tag:landing:user:news",
                "view:updates OR (route:updates tag:landing:updates)\t-tag:landing:user:updates"},
           Case{"tag:landing:user:news", "tag:landing:user:updates"},
           Case{"-view:news VIEW:news view:news1 \"view:news\"",
                "-view:news VIEW:news view:news1 \"view:news\""},
           Case{"\"open quote view:news", "\"open quote view:news"},
           Case{"", ""},
       }) {
    EXPECT_EQ(bucket::rewrite_view_query(query, kNewsToUpdates), expected) << query;
  }
}

class ViewChanges : public ::testing::Test {
 protected:
  void SetUp() override {
    workflow_ = must(bucket_.active_workflow());
    // Added last, which lets the tests reach this view with back() and pop_back().
    workflow_.views.push_back({.name = "news", .label = "News", .icon = "paper", .routable = true});
    workflow_.added_spaces.push_back({"work", "Work", {"inbox", "news"}});
    must(bucket_.set_workflow_document("focused", json::write(workflow_)));
    must(bucket_.upsert_pulled(received("m1", "a@x", "t", 1)));
    must(bucket_.move_thread_to_view("t", "news"));
    // The message already carries landing:user:updates, and the queued action's base lists both
    // the old and the new tag, so a rename has to merge duplicates. The add_tag action uses news
    // as a plain tag, not as a view, and rule r2 does not mention the view at all.
    must(bucket_.connection().run_script(R"(
      INSERT INTO tags(message_id, tag, source) VALUES ('m1', 'landing:user:updates', 'user'),
        ('m1', 'landing:news', 'rule:r1');
      INSERT INTO route(sender, view) VALUES ('a@x', 'news'), ('b@x', 'inbox');
      INSERT INTO rules(id, position, name, q, actions, enabled) VALUES
        ('r1', 0, 'One', 'from:a@x', '[{"type":"put_in_view","view":"news"},{"type":"add_tag","tag":"news"}]', 1),
        ('r2', 1, 'Two', 'view:inbox', '[{"type":"mark_read"}]', 1);
      INSERT INTO settings(id, prefs) VALUES
        (1, '{"badge_views":["news","inbox","news"],"theme":"dark","notify_views":["inbox"]}');
      INSERT INTO actions(id, kind, target, intent, status, gesture_at, base) VALUES
        ('q1', 'route', 'sender:a@x', '{"kind":"route","view":"news"}', 'queued', 'now',
         '{"target":"sender","verdict":"in","route":"news","landing":[["m1","landing:user:news"],["m1","landing:user:updates"]]}');
    )"));
  }

  std::vector<std::string> stored_views() {
    auto stored = json::read<model::Workflow>(
        texts(bucket_, "SELECT document FROM workflows WHERE name = 'focused'").at(0));
    std::vector<std::string> names;
    for (const auto& view : must(std::move(stored)).views) names.push_back(view.name);
    return names;
  }

  BucketFile file_;
  Bucket bucket_ = file_.open();
  model::Workflow workflow_;
};

TEST_F(ViewChanges, RenamingAViewCarriesEveryReferenceToIt) {
  // Including the rowid means that a row replaced under a new rowid would show up, not just a
  // changed query.
  auto r2 = texts(bucket_, "SELECT rowid || q FROM rules WHERE id = 'r2'");
  // The workflow passed in still says news; the call itself applies the new name before storing
  // the document.
  must(bucket_.rename_views(workflow_, kNewsToUpdates));

  EXPECT_EQ(stored_views().back(), "updates");
  EXPECT_EQ(texts(bucket_, "SELECT view FROM route ORDER BY sender"),
            (std::vector<std::string>{"updates", "inbox"}));
  EXPECT_EQ(texts(bucket_,
                  "SELECT tag || ' ' || source FROM tags WHERE tag GLOB 'landing:*' "
                  "ORDER BY tag"),
            (std::vector<std::string>{"landing:updates rule:r1", "landing:user:updates user"}));
  EXPECT_EQ(texts(bucket_, "SELECT actions FROM rules WHERE id = 'r1'").at(0),
            R"([{"type":"put_in_view","view":"updates"},{"type":"add_tag","tag":"news"}])");
  EXPECT_EQ(texts(bucket_, "SELECT rowid || q FROM rules WHERE id = 'r2'"), r2);
  // Names are exchanged one for one, so the repeated entry stays repeated, and the other
  // preferences keep their place and order.
  EXPECT_EQ(
      texts(bucket_, "SELECT prefs FROM settings").at(0),
      R"({"badge_views":["updates","inbox","updates"],"theme":"dark","notify_views":["inbox"]})");
  // The two landing pairs become equal after the rename and are folded into one.
  EXPECT_EQ(
      texts(bucket_, "SELECT intent || ' ' || base FROM actions").at(0),
      R"({"kind":"route","view":"updates"} )"
      R"({"target":"sender","verdict":"in","route":"updates","landing":[["m1","landing:user:updates"]]})");
  // View membership follows as well: the one message is now found under the new name.
  EXPECT_EQ(must(bucket_.view_count("updates", "")), 1);
}

TEST_F(ViewChanges, RemovingAViewForgetsItsRoutesLandingsAndPreferences) {
  auto without = workflow_;
  without.views.pop_back();
  // The space called work still lists the removed view, and the call has to succeed regardless.
  must(bucket_.remove_views(without, std::vector<std::string>{"news"}));
  EXPECT_EQ(texts(bucket_, "SELECT sender FROM route"), std::vector<std::string>{"b@x"});
  EXPECT_EQ(texts(bucket_, "SELECT tag FROM tags WHERE tag GLOB 'landing:*'"),
            std::vector<std::string>{"landing:user:updates"});
  // Both occurrences of the name are taken out, not only the first.
  EXPECT_EQ(texts(bucket_, "SELECT prefs FROM settings").at(0),
            R"({"badge_views":["inbox"],"theme":"dark","notify_views":["inbox"]})");
  EXPECT_TRUE(texts(bucket_, "SELECT view FROM view_members WHERE view = 'news'").empty());
}

TEST_F(ViewChanges, AStoredRuleThatDoesNotReadStopsTheRenameAndChangesNothing) {
  // The broken rule is the one that never mentions the view. It still stops the rename, and
  // neither the workflow nor the routes may have changed by then.
  must(bucket_.connection().run("UPDATE rules SET actions = '[{' WHERE id = 'r2'"));
  must_fail(bucket_.rename_views(workflow_, kNewsToUpdates));
  EXPECT_EQ(stored_views().back(), "news");
  EXPECT_EQ(texts(bucket_, "SELECT view FROM route ORDER BY sender").at(0), "news");
}

}  // namespace
}  // namespace zarno::server
