/*
 * Checks how SecurityManager decides on commands, file paths, dialog grants and HTTP requests, and
 * which scopes it refuses to store. Most tests fill a fresh manager with rules for one window, for
 * the star or for everyone, then ask on behalf of a caller; the answer shows which layer was
 * consulted. Rules add up within a test, so an expectation depends on the additions before it, and
 * some questions are asked again after a new rule to show what it changed.
 */
#include "ravu/core/security/security_manager.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"

namespace ravu::security {
namespace {

// Fills the fields by position, so it relies on Permission keeping the allowed list directly
// before the denied one.
Permission allowing(std::vector<std::string> allowed, std::vector<std::string> denied = {}) {
  return {"cap", "", std::move(allowed), std::move(denied)};
}

// Lists left empty don't restrict: the scope "open" below names no methods or headers and still
// admits a POST with a Cookie header.
HttpScope http(std::vector<std::string> urls, std::vector<std::string> methods = {},
               std::vector<std::string> headers = {}) {
  HttpScope scope;
  scope.urls = std::move(urls);
  scope.methods = std::move(methods);
  scope.allowed_headers = std::move(headers);
  return scope;
}

TEST(SecurityManager, ADenialAnywhereWinsOverAnAllowance) {
  SecurityManager manager;
  // Without any permission the answer is no.
  EXPECT_FALSE(manager.validate_command("__window:show"));
  manager.add_window_permission("main", allowing({"__window:show", "event:*"}));
  // This permission allows nothing itself, but its pattern covers __window:show and cancels the
  // allowance added before it. event:emit doesn't match the pattern and stays allowed.
  manager.add_window_permission("main", allowing({}, {"__window:s*"}));
  EXPECT_FALSE(manager.validate_command_for_window("main", "__window:show"));
  EXPECT_TRUE(manager.validate_command_for_window("main", "event:emit"));
}

TEST(SecurityManager, WindowsFallBackToTheStarThenToTheGlobalPermissions) {
  SecurityManager manager;
  manager.add_global_permission(allowing({"global:run"}));
  manager.add_window_permission("main", allowing({"main:run"}));
  EXPECT_TRUE(manager.validate_command_for_window("main", "main:run"));
  // A window's own permissions replace the global ones rather than adding to them.
  EXPECT_FALSE(manager.validate_command_for_window("main", "global:run"));
  EXPECT_TRUE(manager.validate_command_for_window("other", "global:run"));
  EXPECT_TRUE(manager.validate_command("global:run"));

  // The star comes before the global layer, so "other" gains any:run and loses global:run, which
  // it was allowed a moment ago.
  manager.add_window_permission("*", allowing({"any:run"}));
  EXPECT_TRUE(manager.validate_command_for_window("other", "any:run"));
  EXPECT_FALSE(manager.validate_command_for_window("other", "global:run"));
}

TEST(SecurityManager, DecidesPathsByTheWindowsOwnScopesOnly) {
  SecurityManager manager;
  // The global scope answers for "main" only until "main" gets scopes of its own; after that
  // /srv/a is refused there, but still allowed for "other" and for a caller without a label.
  manager.add_global_scope("fs", {{"/srv/**"}, {}});
  EXPECT_TRUE(manager.validate_fs_access_for_window("main", "fs", "/srv/a", "/srv/a"));

  manager.add_window_scope("main", "fs", {{"/home/ann/**"}, {"/home/ann/.ssh/**"}});
  manager.add_window_scope("main", "asset", {{"/media/*"}, {}});
  EXPECT_TRUE(manager.validate_fs_access_for_window("main", "fs", "/home/ann", "/home/ann"));
  // The last argument decides here: the one before it, "x", matches no pattern. /home/anna on the
  // next line shares only its first letters with /home/ann, and whole path components must match.
  EXPECT_TRUE(manager.validate_fs_access_for_window("main", "fs", "x", "/home/ann/a/b/c"));
  EXPECT_FALSE(manager.validate_fs_access_for_window("main", "fs", "x", "/home/anna/c"));
  EXPECT_FALSE(manager.validate_fs_access_for_window("main", "fs", "x", "/home/ann/.ssh/id"));
  // /home/ann/bob alone would match the allowed pattern, so the refusal comes from the ".." in the
  // other form of the path.
  EXPECT_FALSE(
      manager.validate_fs_access_for_window("main", "fs", "/home/ann/../bob", "/home/ann/bob"));
  EXPECT_FALSE(manager.validate_fs_access_for_window("main", "fs", "/srv/a", "/srv/a"));
  // "main" has scopes for fs and asset but none for opener, and the fs scope doesn't stand in for
  // it.
  EXPECT_FALSE(manager.validate_fs_access_for_window("main", "opener", "x", "/home/ann/a"));
  EXPECT_TRUE(manager.validate_fs_access_for_window("main", "asset", "x", "/media/a.png"));
  EXPECT_TRUE(manager.validate_fs_access_for_window("other", "fs", "/srv/a", "/srv/a"));
  EXPECT_TRUE(manager.validate_fs_access_for_window(std::nullopt, "fs", "/srv/a", "/srv/a"));
}

TEST(SecurityManager, DialogGrantsBelongToOneOwnerAndOneAccess) {
  SecurityManager manager;
  // The number is part of the owner's identity: "main" with 2 below gets nothing from the grant
  // made to "main" with 1.
  owner::WindowOwner main{"main", 1};
  std::vector<std::string> picked{"/data/report.pdf"};
  manager.grant_dialog_files(main, DialogFileAccess::read, picked);

  EXPECT_TRUE(manager.validate_fs_file_access(main, DialogFileAccess::read, "/data/report.pdf",
                                              "/data/report.pdf"));
  // A grant for reading gives no right to write the same file.
  EXPECT_FALSE(manager.validate_fs_file_access(main, DialogFileAccess::write, "/data/report.pdf",
                                               "/data/report.pdf"));
  EXPECT_FALSE(manager.validate_fs_file_access(owner::WindowOwner{"main", 2},
                                               DialogFileAccess::read, "/data/report.pdf",
                                               "/data/report.pdf"));
  EXPECT_FALSE(manager.validate_fs_file_access(owner::WindowOwner{"compose", 1},
                                               DialogFileAccess::read, "/data/report.pdf",
                                               "/data/report.pdf"));
  // The last argument is the granted path, yet the ".." in the other form is refused here too.
  EXPECT_FALSE(manager.validate_fs_file_access(main, DialogFileAccess::read,
                                               "/data/x/../report.pdf", "/data/report.pdf"));
}

TEST(SecurityManager, AdmitsHttpRequestsByTheFirstMatchingScope) {
  SecurityManager manager;
  // The star stands for any port, while the host is compared as written, so localhost is refused
  // below although it names the same machine.
  HttpScope loopback = http({"http://127.0.0.1:*/**"}, {"GET"}, {"Authorization"});
  loopback.allow_loopback = true;
  HttpScope origin;
  origin.origins = {"https://api.example.test"};
  origin.denied_headers = {"Cookie"};
  origin.max_response_size = 5;
  HttpScope open = http({"https://api.example.test/**"});
  // The order of these three additions matters, because the scopes are tried in turn and the first
  // that admits the request is returned.
  must(manager.add_window_http_scope_for_kind("main", "http", loopback));
  must(manager.add_window_http_scope_for_kind("main", "http", origin));
  must(manager.add_window_http_scope_for_kind("main", "http", open));
  std::vector<std::string> none, authorization{"authorization"}, cookie{"Cookie"};

  auto admitted = [&](std::string_view url, std::string_view method,
                      const std::vector<std::string>& headers) {
    return manager.validate_http_request_for_kind("main", "http", url, method, headers);
  };
  // Methods and header names match in any case: "get" meets "GET" and "authorization" meets
  // "Authorization".
  const HttpScope* found = admitted("http://127.0.0.1:5173/api", "get", authorization);
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->allow_loopback);
  EXPECT_FALSE(admitted("http://127.0.0.1:5173/api", "POST", authorization));
  EXPECT_FALSE(admitted("http://localhost:5173/api", "GET", none));
  // 443 is the default port of https, so the URL still belongs to the origin that names no port.
  // The limit of 5 shows that this scope answered and not "open", which was added after it.
  EXPECT_EQ(admitted("https://api.example.test:443/x", "POST", none)->max_response_size, 5u);
  // "origin" denies Cookie, so the search goes on to "open" at index 2. Comparing addresses shows
  // that the answer points into the manager's own list and isn't a copy.
  EXPECT_EQ(admitted("https://api.example.test/x", "POST", cookie),
            &manager.http_scopes_for_kind("main", "http")[2]);
  EXPECT_FALSE(admitted("https://api.example.test:8443/x", "GET", none));
  // A user name, a missing host, two ports and a star as the port are all refused; the star has a
  // meaning in a pattern but not in a requested URL.
  for (const char* url : {"https://user@api.example.test/x", "https:///x", "https://a:1:2/x",
                          "http://127.0.0.1:*/x"}) {
    EXPECT_FALSE(admitted(url, "GET", none)) << url;
  }
}

TEST(SecurityManager, FallsBackForHttpScopesKindByKind) {
  SecurityManager manager;
  must(manager.add_http_scope_for_kind("http", http({"https://global.test/**"})));
  must(manager.add_http_scope_for_kind("feeds", http({"https://feeds.test/**"})));
  // Having its own http scope shuts "main" off from the global one for that kind only. It has none
  // for feeds, so there the star's scope answers, again ahead of the global one.
  must(manager.add_window_http_scope_for_kind("main", "http", http({"https://main.test/**"})));
  must(manager.add_window_http_scope_for_kind("*", "feeds", http({"https://star.test/**"})));
  std::vector<std::string> none;
  auto admits = [&](std::optional<std::string_view> label, std::string_view kind,
                    std::string_view url) {
    return manager.validate_http_request_for_kind(label, kind, url, "GET", none) != nullptr;
  };
  EXPECT_TRUE(admits("main", "http", "https://main.test/a"));
  EXPECT_FALSE(admits("main", "http", "https://global.test/a"));
  EXPECT_TRUE(admits("main", "feeds", "https://star.test/a"));
  EXPECT_FALSE(admits("main", "feeds", "https://feeds.test/a"));
  EXPECT_TRUE(admits("other", "http", "https://global.test/a"));
  // A caller without a label gets the global scope and passes over the star's.
  EXPECT_TRUE(admits(std::nullopt, "feeds", "https://feeds.test/a"));
  EXPECT_FALSE(admits("main", "other", "https://main.test/a"));
}

TEST(SecurityManager, RefusesInvalidAndDuplicateScopes) {
  SecurityManager manager;
  HttpScope empty;
  EXPECT_TRUE(must_fail(manager.add_http_scope_for_kind("http", empty))
                  .is(ValidationError::invalid_http_scope));
  HttpScope zero = http({"https://x.test/**"});
  // A limit of zero is refused, although a scope that sets no limit is accepted.
  zero.max_response_size = 0;
  EXPECT_EQ(must_fail(manager.add_http_scope_for_kind("http", zero)).text(), "invalid HTTP scope");
  // The space in the method and, on the next line, the line break in the URL are each enough for a
  // refusal.
  EXPECT_FALSE(manager.add_http_scope_for_kind("http", http({"https://x.test/**"}, {"G T"})));
  EXPECT_FALSE(manager.add_http_scope_for_kind("http", http({"https://x.test/\n"})));

  ShellCommandScope tool{.name = "tool", .command = "tool"};
  must(manager.add_window_shell_command_scope("main", tool));
  // Names must be unique within one window, not across windows: "compose" may add the same tool,
  // and only the second addition for "main" fails.
  must(manager.add_window_shell_command_scope("compose", tool));
  EXPECT_EQ(must_fail(manager.add_window_shell_command_scope("main", tool)).text(),
            "DuplicateShellCommandScope");
  ShellCommandScope neither = tool;
  // The default is a system command, which is why "tool" passed above. Switching it off without
  // making the command a sidecar leaves neither of the two, which is refused.
  neither.system = false;
  EXPECT_EQ(must_fail(manager.add_shell_command_scope(neither)).text(), "InvalidShellScope");

  // A name of 128 characters is still accepted, while a dash is refused at any length.
  std::vector<std::string> names{"PATH", std::string(128, 'A')}, bad{"MY-VAR"};
  must(manager.add_env_scope(names, {}));
  EXPECT_EQ(must_fail(manager.add_window_env_scope("main", {}, bad)).text(),
            "invalid environment variable name");
}

TEST(ShellCommandScope, FollowsItsRules) {
  ShellCommandScope base{.name = "tool", .command = "bin/tool"};
  // Applies one change to a fresh copy of a valid scope, so the changes don't add up and a refusal
  // comes from that change alone.
  auto valid = [&](auto change) {
    ShellCommandScope scope = base;
    change(scope);
    return validate_shell_command_scope(scope).has_value();
  };
  EXPECT_TRUE(valid([](auto&) {}));
  EXPECT_TRUE(valid([](auto& s) { s.args = {""}; }));
  EXPECT_TRUE(valid([](auto& s) { s.cwd = "$HOME/work"; }));
  EXPECT_FALSE(valid([](auto& s) { s.name = "a/b"; }));
  EXPECT_FALSE(valid([](auto& s) { s.command = ""; }));
  // The command is still bin/tool here. A sidecar's command must be a plain name, so the next line
  // passes once it is "tool".
  EXPECT_FALSE(valid([](auto& s) { s.sidecar = true, s.system = false; }));
  EXPECT_TRUE(valid([](auto& s) { s.sidecar = true, s.system = false, s.command = "tool"; }));
  EXPECT_FALSE(valid([](auto& s) { s.args = {"a\tb"}; }));
  EXPECT_FALSE(valid([](auto& s) { s.cwd = "relative"; }));
  // The list holds names of variables, not assignments.
  EXPECT_FALSE(valid([](auto& s) { s.env = {"A=1"}; }));
}

}  // namespace
}  // namespace ravu::security
