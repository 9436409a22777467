/*
 * Checks the single settings row, which holds the preferences and the active workflow, and the
 * table of push devices. Preferences are stored as JSON text, so the tests cover missing,
 * malformed and reordered text as well as a plain round trip.
 */
#include "server/src/bucket/settings.hpp"

#include "server/tests/records/records_fixture.hpp"

namespace zarno::server {
namespace {

class Settings : public testing::RecordsTest {};

TEST_F(Settings, NoRowANullAndAnEmptyTextAllReadAsTheEmptyObject) {
  EXPECT_EQ(json::write(must(bucket_.settings())), R"({"prefs":{},"start_space":null})");
  for (const char* stored : {"NULL", "''"}) {
    // The value is formatted into the statement because NULL has to arrive as SQL's null and not
    // as text. Replacing row 1 lets the loop run again on the same row.
    must(bucket_.connection().run(
        std::format("INSERT OR REPLACE INTO settings(id, prefs) VALUES (1, {})", stored)));
    EXPECT_EQ(must(bucket_.settings()).prefs, json::Value(json::Object())) << stored;
  }
}

TEST_F(Settings, PreferencesKeepTheirOrderAndLeaveTheActiveWorkflowAlone) {
  must(bucket_.connection().run("INSERT INTO settings(id, active_workflow) VALUES (1, 'focused')"));
  auto prefs = must(json::parse(R"({ "b": [1, 2], "a": {"x": true} })"));
  // Only the preferences are updated in the existing row. The text is written compactly, with b
  // still before a.
  must(bucket_.set_settings(prefs));
  EXPECT_EQ(rows("SELECT active_workflow || ' ' || prefs FROM settings"),
            std::vector<std::string>{R"(focused {"b":[1,2],"a":{"x":true}})"});
  EXPECT_EQ(json::write(must(bucket_.settings()).prefs), R"({"b":[1,2],"a":{"x":true}})");
}

TEST_F(Settings, StoredPreferencesThatAreNoObjectFailTheRead) {
  // An array, a text that breaks off, and an object with something after it: each fails the read
  // instead of counting as empty.
  for (const char* stored : {"[1]", "{\"a\":", "{} x"}) {
    must(bucket_.connection().run("INSERT OR REPLACE INTO settings(id, prefs) VALUES (1, ?1)",
                                  stored));
    must_fail(bucket_.settings());
  }
}

// The token identifies the device, so registering it again changes the platform and adds no row.
// Removing an unknown token succeeds.
TEST_F(Settings, APushTokenIsKeptOnceWithItsLatestPlatform) {
  must(bucket_.add_push_device("token", "apns"));
  must(bucket_.add_push_device("token", "fcm"));
  must(bucket_.remove_push_device("unknown"));
  EXPECT_EQ(rows("SELECT token || ' ' || platform FROM push_devices"),
            std::vector<std::string>{"token fcm"});
  must(bucket_.remove_push_device("token"));
  EXPECT_EQ(number("SELECT count(*) FROM push_devices"), 0);
}

}  // namespace
}  // namespace zarno::server
