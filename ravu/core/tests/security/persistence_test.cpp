#include "ravu/core/security/persistence.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/src/files.hpp"
#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "ravu/core/tests/support/scoped_env.hpp"

namespace ravu::persistence {
namespace {

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string text_of(const Error& error) { return error.text(); }

TEST(RelativePath, KeepsOrdinarySegmentsOnly) {
  EXPECT_EQ(must(normalize_relative_path("a/./b//c")), "a/b/c");
  EXPECT_EQ(must(normalize_relative_path("a\\b\\c")), "a/b/c");
  EXPECT_EQ(must(normalize_relative_path("x/...")), "x/...");
  for (const char* path : {"a/../b", "/etc/x", "..", "a\\..\\b"}) {
    EXPECT_TRUE(must_fail(normalize_relative_path(path)).is(PersistenceError::path_traversal))
        << path;
  }
  for (std::string_view path : {std::string_view(""), std::string_view("."), std::string_view("./"),
                                std::string_view("a\0b", 3)}) {
    EXPECT_EQ(text_of(must_fail(normalize_relative_path(path))), "InvalidRelativePath");
  }
}

TEST(NamespaceRoot, TakesTheOverrideThenTheVariableThenHome) {
  PersistenceManager manager{"com.bostrel.zarno"};
  {
    ScopedEnv config("XDG_CONFIG_HOME", "/xdg/config"), home("HOME", "/home/ann");
    EXPECT_EQ(must(manager.namespace_root_path(PersistenceRoot::config)),
              "/xdg/config/com.bostrel.zarno");
    EXPECT_EQ(must(manager.namespace_root_path(PersistenceRoot::cache)),
              std::filesystem::path(std::getenv("XDG_CACHE_HOME") ? std::getenv("XDG_CACHE_HOME")
                                                                  : "/home/ann/.cache") /
                  "com.bostrel.zarno");
    PersistenceManager overridden{"com.bostrel.zarno", "/override"};
    EXPECT_EQ(must(overridden.namespace_root_path(PersistenceRoot::config)),
              "/override/com.bostrel.zarno");
  }
  {
    ScopedEnv config("XDG_DATA_HOME", ""), home("HOME", "/home/ann");
    EXPECT_EQ(must(manager.namespace_root_path(PersistenceRoot::data)),
              "/home/ann/.local/share/com.bostrel.zarno");
    EXPECT_EQ(must(manager.resolve_path(PersistenceRoot::data, "a//prefs.json")),
              "/home/ann/.local/share/com.bostrel.zarno/a/prefs.json");
  }
  {
    ScopedEnv config("XDG_CONFIG_HOME", nullptr), home("HOME", "");
    EXPECT_EQ(text_of(must_fail(manager.namespace_root_path(PersistenceRoot::config))),
              "HomeDirectoryUnavailable");
  }
  PersistenceManager escaping{"../elsewhere", "/override"};
  EXPECT_EQ(text_of(must_fail(escaping.resolve_path(PersistenceRoot::config, "../x"))),
            "PathTraversal");
}

class Documents : public testing::Test {
 protected:
  TempDir dir_;
  PersistenceManager manager_{"com.bostrel.zarno", dir_.path()};
  DocumentSpec prefs_{"prefs.json", 65536, 1, PersistenceRoot::config};
  std::filesystem::path file_ = dir_ / "com.bostrel.zarno" / "prefs.json";
};

TEST_F(Documents, SavesOneCompactLineAndLoadsItBack) {
  EXPECT_EQ(must(manager_.load_document(prefs_, {})), std::nullopt);
  must(manager_.save_value(prefs_, must(json::parse(R"({"theme":"dark","size":2})"))));
  EXPECT_EQ(must(files::read(file_)), R"({"version":1,"payload":{"theme":"dark","size":2}})");
  EXPECT_FALSE(std::filesystem::exists(file_.string() + ".tmp"));

  std::optional<LoadedDocument> loaded = must(manager_.load_document(prefs_, {}));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(json::write(loaded->payload), R"({"theme":"dark","size":2})");
  EXPECT_EQ(loaded->stored_version, 1u);
  EXPECT_FALSE(loaded->migrated);

  write_file(file_, R"({"payload":[1],"other":true,"version":1})");
  EXPECT_EQ(json::write(must(manager_.load_document(prefs_, {}))->payload), "[1]");
}

TEST_F(Documents, CapsTheBytesItReads) {
  std::string head = R"({"version":1,"payload":")", tail = "\"}";
  std::string exact = head + std::string(65536 - head.size() - tail.size(), ' ') + tail;
  ASSERT_EQ(exact.size(), 65536u);
  write_file(file_, exact);
  EXPECT_TRUE(must(manager_.load_document(prefs_, {})));
  write_file(file_, exact + " ");
  EXPECT_TRUE(must_fail(manager_.load_document(prefs_, {})).is(PersistenceError::stream_too_long));
}

TEST_F(Documents, ReportsBrokenEnvelopesAndVersions) {
  struct Case {
    const char* file;
    const char* error;
  };
  for (const Case& c : std::initializer_list<Case>{
           {R"({"version":1})", "InvalidDocumentEnvelope"},
           {"{}", "InvalidDocumentEnvelope"},
           {"[1,2]", "InvalidDocumentEnvelope"},
           {R"({"version":0,"payload":{}})", "InvalidDocumentVersion"},
           {R"({"version":-1,"payload":{}})", "InvalidDocumentVersion"},
           {R"({"version":1.5,"payload":{}})", "InvalidDocumentVersion"},
           {R"({"version":1.0,"payload":{}})", "InvalidDocumentVersion"},
           {R"({"version":"1","payload":{}})", "InvalidDocumentVersion"},
           {R"({"version":4294967296,"payload":{}})", "InvalidDocumentVersion"},
           {R"({"version":2,"payload":{}})", "UnsupportedDocumentVersion"},
       }) {
    write_file(file_, c.file);
    EXPECT_EQ(text_of(must_fail(manager_.load_document(prefs_, {}))), c.error) << c.file;
  }
  write_file(file_, "{");
  EXPECT_TRUE(must_fail(manager_.load_document(prefs_, {})).is(PersistenceError::json));
}

TEST_F(Documents, MigratesByTheFirstStepFromEachVersion) {
  DocumentSpec spec = prefs_;
  spec.current_version = 3;
  auto append = [](int mark) {
    return [mark](json::Value& payload) -> Result<void> {
      payload.as_array().push_back(mark);
      return {};
    };
  };
  std::vector<DocumentMigration> steps{{append(12), 1, 2}, {append(99), 1, 3}, {append(23), 2, 3}};
  write_file(file_, R"({"version":1,"payload":[]})");
  LoadedDocument loaded = *must(manager_.load_document(spec, steps));
  EXPECT_EQ(json::write(loaded.payload), "[12,23]");
  EXPECT_EQ(loaded.stored_version, 1u);
  EXPECT_EQ(loaded.version, 3u);
  EXPECT_TRUE(loaded.migrated && loaded.needs_save);

  steps.pop_back();
  steps.erase(steps.begin() + 1);
  EXPECT_EQ(text_of(must_fail(manager_.load_document(spec, steps))), "MissingDocumentMigration");

  std::vector<DocumentMigration> failing{
      {[](json::Value&) -> Result<void> { return fail(PersistenceError::migration, "no theme"); },
       1, 3}};
  Error error = must_fail(manager_.load_document(spec, failing));
  EXPECT_TRUE(error.is(PersistenceError::migration));
  EXPECT_EQ(error.text(), "no theme");
}

TEST_F(Documents, AFailedSaveLeavesTheOldDocumentWhole) {
  must(manager_.save_value(prefs_, json::Value("old")));
  std::string before = must(files::read(file_));

  // The temporary file cannot be made: a non-empty directory holds its name.
  std::filesystem::path temporary = file_.string() + ".tmp";
  write_file(temporary / "inside", "x");
  EXPECT_TRUE(must_fail(manager_.save_value(prefs_, json::Value("new"))).is(PersistenceError::io));
  EXPECT_EQ(must(files::read(file_)), before);
  EXPECT_EQ(json::write(must(manager_.load_document(prefs_, {}))->payload), R"("old")");

  // A stale temporary file of an interrupted save is taken over.
  std::filesystem::remove_all(temporary);
  write_file(temporary, "partial");
  must(manager_.save_value(prefs_, json::Value("newer")));
  EXPECT_EQ(must(files::read(file_)), R"({"version":1,"payload":"newer"})");
  EXPECT_FALSE(std::filesystem::exists(temporary));

  // The rename cannot replace the target: a non-empty directory stands in its place.
  DocumentSpec blocked = prefs_;
  blocked.relative_path = "blocked.json";
  std::filesystem::path target = file_.parent_path() / "blocked.json";
  write_file(target / "inside", "x");
  EXPECT_TRUE(must_fail(manager_.save_value(blocked, json::Value("new"))).is(PersistenceError::io));
  EXPECT_TRUE(std::filesystem::exists(target / "inside"));
  EXPECT_FALSE(std::filesystem::exists(target.string() + ".tmp"));
}

TEST(NamespaceRoot, IsCreatedOnDemand) {
  TempDir dir;
  PersistenceManager manager{"com.bostrel.zarno", std::nullopt, dir / "data"};
  std::filesystem::path root = must(manager.ensure_namespace_root(PersistenceRoot::data));
  EXPECT_EQ(root, dir / "data" / "com.bostrel.zarno");
  EXPECT_TRUE(std::filesystem::is_directory(root));
  must(manager.ensure_namespace_root(PersistenceRoot::data));
}

}  // namespace
}  // namespace ravu::persistence
