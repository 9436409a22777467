#include "ravu/core/assets/protocol.hpp"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "ravu/core/assets/owned_buffer.hpp"
#include "ravu/core/tests/support/scoped_env.hpp"

namespace ravu::ffi_asset {
namespace {

using namespace std::string_view_literals;

// Table paths start with a slash, while answers report them without it. The `sv` suffix on the
// font keeps its leading zero byte: a plain literal would convert to a view that ends there, with
// length 0.
constexpr asset::EmbeddedAsset table[] = {
    {"/index.html", "<html><head></head><body>start</body></html>", "text/html"},
    {"/assets/index-C2OMheLN.js", "export {}", "text/javascript"},
    {"/fonts/BricolageGrotesque[opsz,wdth,wght].ttf", "\0font"sv, "application/octet-stream"},
    {"/index.html", "a second record never wins", "text/html"},
};

// A host with the table, a bindings script, both registries and no policy.
class Protocol : public ::testing::Test {
 protected:
  // Each call builds a new context that points at the fixture's registries, so a test can set a
  // policy or splash on its own copy without changing what `get` sees.
  ResolutionContext context() {
    return {.assets = table,
            .bindings_script = "window.commands = {};",
            .local_assets = &local,
            .mounts = &mounts};
  }
  std::optional<asset::ResolvedAsset> get(std::string_view uri) { return resolve(uri, context()); }
  // The result is the complete URL, ready for `resolve`, and not the bare id. Binary mode keeps
  // the bytes on disk equal to those given.
  std::string register_file(const std::string& name, std::string_view bytes) {
    std::ofstream(temp / name, std::ios::binary) << bytes;
    auto url = must(local.register_path(temp / name));
    return url;
  }

  platform::TempDir temp;
  local_asset::Registry local;
  asset_mount::Registry mounts;
};

TEST_F(Protocol, TheHostAppServesTheTableByItsNormalisedPath) {
  // Empty and `.` segments drop out, and an encoded backslash counts as a separator, so
  // `/assets%5cindex-C2OMheLN.js` finds the script. A `..` is refused even where it would stay
  // inside the table, as in `/assets/../index.html`. Also refused are a zero byte, an escape cut
  // short (`%2`) or not hexadecimal (`%zz`), and a byte that is not UTF-8 (`%FF`). Scheme, host
  // and path match by exact case, and a user or port rules the host out. No local file is
  // registered here, so even the lower-case id finds nothing.
  struct Case {
    std::string_view uri;
    std::string_view path;  // empty: not found
  } cases[] = {
      {"ravu://app/", "index.html"},
      {"ravu://app", "index.html"},
      {"ravu://app/?x=1#y", "index.html"},
      {"ravu://app/fonts/BricolageGrotesque%5Bopsz%2Cwdth%2Cwght%5D.ttf",
       "fonts/BricolageGrotesque[opsz,wdth,wght].ttf"},
      {"ravu://app//assets///index-C2OMheLN.js", "assets/index-C2OMheLN.js"},
      {"ravu://app/./assets/index-C2OMheLN.js", "assets/index-C2OMheLN.js"},
      {"ravu://app/assets%5cindex-C2OMheLN.js", "assets/index-C2OMheLN.js"},
      {"ravu://app/assets/../index.html", ""},
      {"ravu://app/%2e%2e/index.html", ""},
      {"ravu://app/index.html%00", ""},
      {"ravu://app/index.html%2", ""},
      {"ravu://app/index.html%zz", ""},
      {"ravu://app/%FF", ""},
      {"ravu://user@app/", ""},
      {"ravu://app:80/", ""},
      {"ravu://APP/", ""},
      {"RAVU://app/", ""},
      {"ravu://app/INDEX.HTML", ""},
      {"ravu://app/__ravu/splash.html", ""},
      {"ravu://app/__ravu/assets/0123456789ABCDEF0123456789ABCDEF", ""},
      {"ravu://app/__ravu/assets/0123456789abcdef0123456789abcdef", ""},
      {"ravu://other/index.html", ""},
      {"https://app/index.html", ""},
  };
  for (const auto& [uri, path] : cases) {
    auto answer = get(uri);
    if (path.empty()) {
      EXPECT_FALSE(answer) << uri;
      continue;
    }
    ASSERT_TRUE(answer) << uri;
    EXPECT_EQ(answer->path, path) << uri;
    EXPECT_EQ(answer->source, asset::Source::embedded) << uri;
    EXPECT_EQ(answer->status, 200) << uri;
    EXPECT_FALSE(answer->csp) << "no policy, no header: " << uri;
  }
  auto font = get("ravu://app/fonts/BricolageGrotesque%5Bopsz%2Cwdth%2Cwght%5D.ttf");
  // All five bytes arrive, so the length does not come from a search for a terminating zero.
  EXPECT_EQ(font->bytes(), "\0font"sv);
  EXPECT_EQ(font->mime_type, "application/octet-stream") << "the table's type is served as it is";
  // The table holds two records for this path, and the first one answers.
  EXPECT_EQ(get("ravu://app/")->bytes(), table[0].bytes);
  EXPECT_EQ(get("ravu://app/assets/index-C2OMheLN.js")->mime_type, "text/javascript");
}

TEST_F(Protocol, GeneratedPagesComeFromTheHost) {
  auto commands = get("ravu://app/__ravu/commands.js");
  ASSERT_TRUE(commands);
  EXPECT_EQ(commands->bytes(), "window.commands = {};");
  EXPECT_EQ(commands->mime_type, "application/javascript");
  EXPECT_EQ(commands->source, asset::Source::generated_page);

  // The splash page exists only while the context carries one; with the plain context the same URL
  // is not found, as the table test above checks.
  auto with_splash = context();
  with_splash.splash = "<p>loading</p>";
  auto splash = resolve("ravu://app/__ravu/splash.html", with_splash);
  ASSERT_TRUE(splash);
  EXPECT_EQ(splash->bytes(), "<p>loading</p>");
  EXPECT_EQ(splash->mime_type, "text/html");
}

TEST_F(Protocol, APolicyReachesEveryAnswerAndTheMetaElementOnlyPages) {
  auto guarded = context();
  guarded.csp = "default-src 'self'";
  // The port is added to the policy as a WebSocket source, so the policy that is sent is longer
  // than the text configured here.
  guarded.stream_port = 4100;
  const std::string key(32, 'k');
  guarded.isolation_key = key;
  auto page = resolve("ravu://app/", guarded);
  ASSERT_TRUE(page && page->csp);
  EXPECT_NE(page->csp->find("ws://127.0.0.1:4100"), std::string::npos) << *page->csp;
  EXPECT_NE(page->bytes().find("http-equiv=\"Content-Security-Policy\""), std::string::npos);
  EXPECT_NE(page->bytes().find("<iframe"), std::string::npos) << "the isolation frame";
  // These two are scripts, so the policy travels beside the body only. A meta element written into
  // them would break the code.
  for (auto uri : {"ravu://app/assets/index-C2OMheLN.js", "ravu://app/__ravu/commands.js"}) {
    auto other = resolve(uri, guarded);
    ASSERT_TRUE(other) << uri;
    EXPECT_TRUE(other->csp) << uri;
    EXPECT_EQ(other->bytes().find("Content-Security-Policy"), std::string::npos) << uri;
  }

  // The extension is matched by exact case. `page.HTML` is therefore served as plain bytes and
  // left unchanged, while `page.html` counts as a page and receives both the meta element and the
  // isolation frame.
  auto upper = register_file("page.HTML", "<html><head></head></html>");
  auto lower = register_file("page.html", "<html><head></head></html>");
  auto plain = resolve(upper, guarded);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->mime_type, "application/octet-stream");
  EXPECT_EQ(plain->bytes(), "<html><head></head></html>");
  auto html = resolve(lower, guarded);
  ASSERT_TRUE(html);
  EXPECT_EQ(html->source, asset::Source::local_file);
  EXPECT_NE(html->bytes().find("Content-Security-Policy"), std::string::npos);
  EXPECT_NE(html->bytes().find("<iframe"), std::string::npos);
}

TEST_F(Protocol, LocalFilesAreReadWhenAskedForUnderEachOfTheirIds) {
  auto first = register_file("photo.png", "png bytes");
  // Registering a path again issues another id and leaves the earlier one working.
  auto second = must(local.register_path(temp / "photo.png"));
  EXPECT_NE(first, second);
  for (const auto& url : {first, second}) {
    auto answer = get(url);
    ASSERT_TRUE(answer) << url;
    EXPECT_EQ(answer->bytes(), "png bytes");
    EXPECT_EQ(answer->mime_type, "image/png");
  }
  // Nothing withdraws the id here. The answer disappears because the file is opened for each
  // request and no copy of its bytes is kept.
  std::filesystem::remove(temp / "photo.png");
  EXPECT_FALSE(get(first)) << "a file gone since its registration is not found";
}

TEST_F(Protocol, MountsAnswerWithTheirOwnStatusAndNoStore) {
  // The handler picks its answer by path and otherwise echoes the path, which shows the test what
  // it was given. The statuses 99 and 600 lie just outside 100 to 599, and either one turns the
  // whole answer into not found.
  auto id = must(mounts.mount([](std::string_view path) {
    if (path == "missing") return asset_mount::Response{.status = 404, .body = "none"};
    if (path == "low") return asset_mount::Response{.status = 99};
    if (path == "high") return asset_mount::Response{.status = 600};
    return asset_mount::Response{
        .status = 200, .body = std::string(path), .mime_type = "text/plain", .csp = "x"};
  }));
  // The id is part of the host name, so the whole path after it belongs to the mount.
  auto base = "ravu://mount-" + id;
  auto missing = get(base + "/missing");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(missing->bytes(), "none");
  EXPECT_TRUE(missing->no_store);
  // With no path in the URL the handler is asked for `index.html`, without a leading slash.
  auto index = get(base);
  ASSERT_TRUE(index);
  EXPECT_EQ(index->bytes(), "index.html");
  EXPECT_EQ(index->csp, "x");

  auto guarded = context();
  guarded.csp = "default-src 'self'";
  EXPECT_EQ(resolve(base + "/a.html", guarded)->csp, "x") << "a mount's answer is used unchanged";
  // Mount paths are held to stricter rules than the table's: an empty segment, a trailing slash or
  // an encoded backslash is refused here and not normalised. Apart from `/low` and `/high`, the
  // handler would have answered these with 200, so the refusal comes from the path.
  for (auto path : {"/low", "/high", "/a//b", "/a/", "/%2e%2e/x", "/a%5cb", "/c:/x"}) {
    EXPECT_FALSE(get(base + path)) << path;
  }
  EXPECT_FALSE(get("ravu://mount-0123456789abcdef0123456789abcdef/x")) << "an unknown mount";
  mounts.shutdown();
  EXPECT_FALSE(get(base + "/x"));
}

TEST_F(Protocol, AnswersCrossToCInTaggedBuffers) {
  // The starting values of -1 differ from the results expected below, so a number that was not
  // written would show.
  int length = -1, status = -1, no_store = -1;
  char* mime = nullptr;
  char* policy = nullptr;
  auto guarded = context();
  guarded.csp = "default-src 'self'";
  auto* body = resolve_asset_url("ravu://app/assets/index-C2OMheLN.js", &length, &mime, &policy,
                                 &status, &no_store, guarded);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(std::string_view(reinterpret_cast<char*>(body), length), "export {}");
  EXPECT_STREQ(mime, "text/javascript");
  EXPECT_STREQ(policy, "default-src 'self'");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(no_store, 0);
  // The body, type and policy now belong to the caller and go back together. The pointers dangle
  // after this until the next call overwrites them.
  free_asset(body, mime, policy);

  body = resolve_asset_url("ravu://app/", &length, &mime, &policy, &status, &no_store, context());
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(policy, nullptr);
  // The policy is null here, which the function has to accept because an answer without a policy
  // is normal.
  free_asset(body, mime, policy);

  // `mime` still holds the pointer freed above, so a failed call has to clear it too, or a caller
  // that frees its outputs would free it twice.
  length = status = no_store = 7;
  EXPECT_EQ(resolve_asset_url("ravu://app/nothing", &length, &mime, &policy, &status, &no_store,
                              context()),
            nullptr);
  EXPECT_EQ(length + status + no_store, 0) << "the outputs are zeroed first";
  EXPECT_EQ(mime, nullptr);
  EXPECT_EQ(
      resolve_asset_url("ravu://app/", nullptr, &mime, &policy, &status, &no_store, context()),
      nullptr);
  EXPECT_EQ(resolve_asset_url(nullptr, &length, &mime, &policy, &status, &no_store, context()),
            nullptr);
  EXPECT_EQ(
      resolve_asset_url("ravu://app/\xff", &length, &mime, &policy, &status, &no_store, context()),
      nullptr);

  free_asset(nullptr, nullptr, nullptr);
  // The pointer lies 16 bytes into a local array, which leaves room to look in front of it for a
  // tag. This memory never came from the heap, so releasing it would be an error.
  alignas(8) unsigned char foreign[32] = {};
  free_owned_asset_bytes(foreign + 16);  // untagged: left alone
}

TEST_F(Protocol, TheExportedFunctionsAnswerOnlyOnceTheHostIsInstalled) {
  int length = 0, status = 0, no_store = 0;
  char* mime = nullptr;
  char* policy = nullptr;
  // This has to come before `install_host` and needs a process in which no other test has
  // installed a host.
  EXPECT_EQ(ravu_resolve_asset_url("ravu://app/", &length, &mime, &policy, &status, &no_store),
            nullptr);
  // Static because the installed callback can outlive this test. It is left true at the end, so a
  // later call throws before it reaches the fixture through `this`.
  static bool host_fails = false;
  install_host([this] {
    if (host_fails) throw std::runtime_error("the host is gone");
    return context();
  });
  auto* body = ravu_resolve_asset_url("ravu://app/", &length, &mime, &policy, &status, &no_store);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(std::string_view(reinterpret_cast<char*>(body), length), table[0].bytes);
  ravu_free_asset(body, mime, policy);
  // A fault of the host's context stays on this side of the boundary.
  host_fails = true;
  EXPECT_EQ(ravu_resolve_asset_url("ravu://app/", &length, &mime, &policy, &status, &no_store),
            nullptr);
}

TEST(PageUrl, PagesResolveBelowTheDevelopmentOriginOrThePackage) {
  EXPECT_EQ(resolve_app_page_url("editor.html", std::nullopt), "ravu://app/editor.html");
  // The query is dropped and one slash joins the page to the origin, however many the origin ends
  // with.
  EXPECT_EQ(resolve_app_page_url("editor.html", "http://localhost:5173/?x"),
            "http://localhost:5173/editor.html");
  EXPECT_EQ(resolve_app_page_url("editor.html", "http://localhost:5173//"),
            "http://localhost:5173/editor.html");
  // A URL scheme has to begin with a letter, so `1a:b` is an ordinary page name, while `a:b` and
  // `c:/x` below are refused.
  EXPECT_EQ(resolve_app_page_url("1a:b", std::nullopt), "ravu://app/1a:b");
  for (auto refused :
       {"", "/editor.html", "\\editor.html", "a/../b.html", "..", "https://x/", "c:/x", "a:b"}) {
    EXPECT_FALSE(resolve_app_page_url(refused, std::nullopt)) << refused;
  }

  // The origin is taken from the environment at the time of the call, and its fragment is dropped
  // as the query was.
  ScopedEnv dev("RAVU_DEV_URL", "http://localhost:5173#top");
  char* url = ravu_resolve_app_page_url("editor.html");
  ASSERT_NE(url, nullptr);
  EXPECT_STREQ(url, "http://localhost:5173/editor.html");
  // This string is released with `std::free`, unlike asset buffers, which have a free function of
  // their own.
  std::free(url);
  EXPECT_EQ(ravu_resolve_app_page_url(nullptr), nullptr);
}

}  // namespace
}  // namespace ravu::ffi_asset
