/*
 * Exercises the demo service twice over: in process through a fixture, and as a separate program
 * that is forked and driven from outside. Fixture tests start a Service on runtime_ and talk to it
 * over real loopback HTTP; each request goes through send, and the sign-in helpers authorize and
 * exchange are built on it. Services started within one test share the fixture's data directory,
 * so a second start meets what the first left there. The program tests learn the port and token
 * from the child's standard output, then end it with SIGTERM and judge its exit status.
 */
#include "tools/demo-service/src/service.hpp"

#include <algorithm>
#include <chrono>
#include <format>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/src/base64.hpp"
#include "platform/src/crypto.hpp"
#include "platform/src/http/client/client.hpp"
#include "platform/src/http/target.hpp"
#include "platform/src/json/value.hpp"
#include "platform/src/percent.hpp"
#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "tools/demo-service/src/hosted_demo.hpp"

namespace zarno::demo_service {
namespace {

constexpr std::string_view kToken = "demo-token";
constexpr std::string_view kCallback = "http://127.0.0.1:9/callback";

struct Reply {
  int status = 0;
  std::string body;
  std::string location;
};

// The S256 challenge of PKCE: the 32-byte digest of the verifier becomes 43 base64url characters
// without padding. That alphabet needs no escaping, so authorize can place the result in a query
// as it is.
std::string challenge_of(std::string_view verifier) {
  return base64::encode(crypto::sha256(verifier), base64::Alphabet::url, base64::Padding::unpadded);
}

// Values are percent-encoded but names are written as given, so a name must already be fit for a
// form body. The '&' goes in front of each pair except the first, when text is still empty.
std::string form(std::initializer_list<std::pair<std::string_view, std::string_view>> fields) {
  std::string text;
  for (const auto& [name, value] : fields) {
    if (!text.empty()) text += '&';
    text += std::format("{}={}", name, percent::encode(value, percent::form, percent::Plus::space));
  }
  return text;
}

// A service on a free port over a fresh data directory, and a client that follows no redirect.
class ServiceTest : public ::testing::Test {
 protected:
  // Each call uses the same data_ directory, so two calls in one test mean a restart on the same
  // data, and the earlier service must be stopped first.
  Service start(std::optional<std::uint64_t> scale = 1, bool hosted = false) {
    return must(Service::start(
        runtime_,
        Options{
            .token = std::string(kToken), .data = data_.path(), .scale = scale, .hosted = hosted}));
  }

  // Sends one request and blocks until the whole reply is read. Without a token no authorization
  // header goes out, which is how tests act as an anonymous caller; an empty body likewise leaves
  // out content-type, whatever content_type says.
  Reply send(const Service& service, std::string method, std::string_view target,
             std::optional<std::string_view> token = std::nullopt, std::string body = {},
             std::string_view content_type = "application/x-www-form-urlencoded",
             std::optional<std::string_view> workspace = std::nullopt) {
    http::client::Request request{
        .method = std::move(method),
        .url = must(http::Url::parse(std::format("http://127.0.0.1:{}{}", service.port(), target))),
        .body = std::move(body),
        .options = {.max_redirects = 0, .proxy = http::client::Proxy::none()},
    };
    if (token) request.headers.add("authorization", std::format("Bearer {}", *token));
    if (workspace) request.headers.add("zarno-workspace", std::string(*workspace));
    if (!request.body.empty()) {
      request.headers.add("content-type", std::string(content_type));
    }
    // The coroutine takes the client and request as parameters instead of captures, so the request
    // lives in the coroutine's own frame. The client is held by reference, which is sound because
    // block_on does not return before the task has finished.
    return runtime_.block_on([](const http::client::Client& client,
                                http::client::Request request) -> async::Task<Reply> {
      auto response = must(co_await client.send(std::move(request)));
      // A missing location header becomes an empty string, so callers can inspect the field
      // without first checking the status.
      Reply reply{.status = response.status(),
                  .location = std::string(response.headers().get("location").value_or(""))};
      reply.body = must(co_await response.read_all(1 << 20));
      co_return reply;
    }(client_, std::move(request)));
  }

  // The code that the authorisation endpoint hands to the callback for this verifier.
  std::string authorize(const Service& service, std::string_view verifier) {
    // The state is sent as s%2B1 because a bare plus in a query can be read as a space. Getting
    // "s+1" back below shows that it was decoded once and encoded again on the way to the
    // callback.
    const auto reply = send(
        service, "GET",
        std::format("/auth/oauth2/authorize?response_type=code&client_id=zarno-desktop"
                    "&redirect_uri={}&code_challenge={}&code_challenge_method=S256&state=s%2B1",
                    percent::encode(kCallback, percent::unreserved), challenge_of(verifier)));
    EXPECT_EQ(reply.status, 302);
    EXPECT_TRUE(reply.location.starts_with(std::format("{}?code=", kCallback))) << reply.location;
    // The query begins after the first '?'. If there is none, find gives npos, npos + 1 wraps to
    // 0, and the whole location is parsed; the checks above do not stop the function, so this case
    // can be reached.
    auto query = must(http::parse_query(reply.location.substr(reply.location.find('?') + 1)));
    EXPECT_EQ(query.get("state"), "s+1");
    return std::string(query.get("code").value_or(""));
  }

  // Repeats the callback that authorize used, since a code is bound to it. The verifier is left to
  // the caller so that a test can present a wrong one.
  Reply exchange(const Service& service, std::string_view code, std::string_view verifier) {
    return send(service, "POST", "/auth/oauth2/token", std::nullopt,
                form({{"grant_type", "authorization_code"},
                      {"code", code},
                      {"redirect_uri", kCallback},
                      {"code_verifier", verifier}}));
  }

  // Members are destroyed in reverse order, so the client and the runtime are gone before the
  // directory they worked on.
  TempDir data_;
  async::Runtime runtime_{{.name = "service-test", .threads = 2}};
  http::client::Client client_;
};

TEST_F(ServiceTest, AnswersHealthOpenlyAndTheApiOnlyWithItsToken) {
  auto service = start();
  EXPECT_EQ(send(service, "GET", "/healthz").status, 200);
  EXPECT_EQ(send(service, "GET", "/workspaces").status, 401);
  EXPECT_EQ(send(service, "GET", "/workspaces", "wrong").status, 401);
  const auto workspaces = send(service, "GET", "/workspaces", kToken);
  EXPECT_EQ(workspaces.status, 200);
  EXPECT_EQ(must(json::parse(workspaces.body)).as_object().at("single_workspace"),
            json::Value(true));
}

TEST_F(ServiceTest, SignsInWithPkceAndRenewsWithTheRefreshToken) {
  auto service = start();
  const std::string verifier = "a-verifier-of-enough-length-0123456789-abcdefghij";

  // Two codes are issued for the same verifier. The second is used up on the wrong-verifier
  // attempt, which leaves this one untouched for the successful exchange below.
  auto code = authorize(service, verifier);
  auto wrong = exchange(service, authorize(service, verifier), "another-verifier");
  EXPECT_EQ(wrong.status, 400);
  EXPECT_EQ(must(json::parse(wrong.body)).as_object().at("error"), json::Value("invalid_grant"));

  auto granted = exchange(service, code, verifier);
  ASSERT_EQ(granted.status, 200) << granted.body;
  auto grant = must(json::parse(granted.body));
  // The access token granted is the service's own configured token, so a signed-in client and one
  // given the token directly present the same credential.
  EXPECT_EQ(grant.as_object().at("access_token"), json::Value(std::string(kToken)));
  EXPECT_TRUE(grant.as_object().at("expires_in").is_int64());
  const auto refresh = std::string(grant.as_object().at("refresh_token").as_string());

  EXPECT_EQ(exchange(service, code, verifier).status, 400) << "a code is spent by its use";

  const auto renew = [&](std::string_view token) {
    return send(service, "POST", "/auth/oauth2/token", std::nullopt,
                form({{"grant_type", "refresh_token"}, {"refresh_token", token}}));
  };
  auto renewed = renew(refresh);
  ASSERT_EQ(renewed.status, 200) << renewed.body;
  EXPECT_EQ(must(json::parse(renewed.body)).as_object().at("access_token"),
            json::Value(std::string(kToken)));
  EXPECT_EQ(renew(refresh).status, 400) << "a refresh token is replaced by the one it renews to";
  EXPECT_EQ(renew("never-issued").status, 400);
}

TEST_F(ServiceTest, ServesTwoPeopleInTwoWorkspacesWhenHosted) {
  auto service = start(1, true);
  // In hosted mode each person has a token of their own, derived from the service token and the
  // person, and that token decides which workspaces are listed and with what role.
  const auto ada = person_token(kToken, kHostedPeople[0]);
  const auto bo = person_token(kToken, kHostedPeople[1]);
  using Listed = std::vector<std::tuple<std::string, std::string, std::string>>;
  const auto listed = [&](const std::string& token) {
    Listed workspaces;
    const auto reply = send(service, "GET", "/workspaces", token);
    EXPECT_EQ(reply.status, 200) << reply.body;
    for (const auto& one : must(json::parse(reply.body)).at("workspaces").as_array()) {
      workspaces.emplace_back(one.at("name").as_string(), one.at("role").as_string(),
                              one.at("id").as_string());
    }
    return workspaces;
  };
  const auto of_ada = listed(ada);
  const auto of_bo = listed(bo);
  // The sizes are asserted before any indexing. The checks below also rely on the order: both
  // people see the same two workspaces in the same sequence, so index 1 is the one that the second
  // person owns.
  ASSERT_EQ(of_ada.size(), 2u);
  ASSERT_EQ(of_bo.size(), 2u);
  EXPECT_EQ(std::get<1>(of_ada[0]), "owner");
  EXPECT_EQ(std::get<1>(of_ada[1]), "viewer");
  EXPECT_EQ(std::get<1>(of_bo[0]), "user");
  EXPECT_EQ(std::get<1>(of_bo[1]), "owner");

  // Each workspace is seeded, and the e-mail stand-in lets its owner invite people.
  const auto& bo_home = std::get<2>(of_bo[1]);
  // bo_home travels in the zarno-workspace header and selects the workspace. The two empty braces
  // are the body and its content type; with no body, neither is sent.
  EXPECT_EQ(send(service, "GET", "/workflow", bo, {}, {}, bo_home).status, 200);
  const auto invited =
      send(service, "POST", "/people", bo, R"({"email":"cy@zarno.test","role":"viewer"})",
           "application/json", bo_home);
  EXPECT_EQ(invited.status, 200) << invited.body;
  // Ada only views Bo's workspace.
  const auto viewing =
      send(service, "POST", "/people", ada, R"({"email":"dee@zarno.test","role":"viewer"})",
           "application/json", bo_home);
  // The same path and workspace gave 200 to the owner just above, so the refusal follows from the
  // viewer role.
  EXPECT_EQ(viewing.status, 403);
}

TEST_F(ServiceTest, SeedsOnlyADataDirectoryWithoutABucket) {
  {
    auto first = start();
    EXPECT_TRUE(first.seeded());
    // The first service has to let go of the directory before the second start, because a
    // directory in use is refused.
    first.stop();
  }
  auto second = start();
  EXPECT_FALSE(second.seeded());
  EXPECT_EQ(send(second, "GET", "/workspaces", kToken).status, 200);
}

// Two services on one data directory would write one store and break it.
TEST_F(ServiceTest, ASecondServiceOnTheSameDataIsRefusedAndTheFirstServesOn) {
  auto first = start();
  // Calls Service::start directly because the start helper passes its result through must, while
  // this test needs the error itself.
  auto second = Service::start(
      runtime_, Options{.token = std::string(kToken), .data = data_.path(), .scale = 1});
  ASSERT_FALSE(second);
  EXPECT_TRUE(second.error().is(server::DataFolderError::in_use)) << second.error().full();
  EXPECT_EQ(send(first, "GET", "/workspaces", kToken).status, 200);
}

// The program on a data directory of its own, and what it said as it started.
struct Program {
  TempDir data;
  pid_t child = -1;
  std::string said;

  // Forks the program with its standard output on a pipe. In the child, execl returns only if it
  // failed, and _exit(127) then ends the child without running the test process's exit handlers.
  // The parent closes its copy of the write end; otherwise read would never report end of file if
  // the child died early.
  Program() {
    int output[2];
    EXPECT_EQ(::pipe(output), 0);
    child = ::fork();
    if (child == 0) {
      ::dup2(output[1], STDOUT_FILENO);
      ::close(output[0]);
      ::execl(ZARNO_DEMO_SERVICE_PROGRAM, ZARNO_DEMO_SERVICE_PROGRAM, "--port", "0", "--scale", "1",
              "--data", data.path().c_str(), nullptr);
      ::_exit(127);
    }
    ::close(output[1]);
    // The program says where it listens once it serves, then the token it made and what its
    // sign-in is for.
    char buffer[256];
    // A read may end in the middle of a line or bring several at once, so newlines are counted
    // over everything collected so far, not per read.
    while (std::ranges::count(said, '\n') < 3) {
      const auto got = ::read(output[0], buffer, sizeof buffer);
      // Zero means the program closed its output before the third line, and a negative value means
      // the read failed. Either way said stays partial, and the tests' checks on it show what did
      // arrive.
      if (got <= 0) break;
      said.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(output[0]);
  }

  std::string line_after(std::string_view start) const {
    const auto from = said.find(start);
    if (from == std::string::npos) return {};
    const auto at = from + start.size();
    return said.substr(at, said.find_first_of(" \n", at) - at);
  }

  // Ends it with SIGTERM; true when it exited 0.
  bool terminated() const {
    // Call it once per program: waitpid blocks until the child ends and then reaps it, after which
    // the pid no longer belongs to it. A child killed by the signal itself fails WIFEXITED, so
    // true means that the program handled SIGTERM.
    if (::kill(child, SIGTERM) != 0) return false;
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
};

TEST(ServiceProgram, ServesUntilSigtermAndThenExitsCleanly) {
  const Program program;
  // This must be a fatal check. A failed fork leaves child at -1, and kill with -1 would signal
  // every process that the test may signal.
  ASSERT_GT(program.child, 0);
  EXPECT_TRUE(program.said.starts_with("zarno demo service on http://127.0.0.1:")) << program.said;
  EXPECT_TRUE(program.said.contains("token: ")) << program.said;
  EXPECT_TRUE(program.said.contains("signs in whoever asks, for this demo and this machine only"))
      << program.said;
  EXPECT_TRUE(program.terminated());
}

// A message of thousands of parts is read once, and SIGTERM ends the program while it is stored.
TEST(ServiceProgram, StopsOnSigtermWhileAMessageOfManyPartsArrives) {
  const Program program;
  ASSERT_GT(program.child, 0);
  const auto port = std::stoi(program.line_after("http://127.0.0.1:"));
  std::string message =
      "From: Ann <ann@example.org>\r\nTo: me@example.org\r\nSubject: Parts\r\n"
      "Message-ID: <parts@example.org>\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
      "Content-Type: text/plain\r\n\r\nMany parts.\r\n";
  // Adds 5000 small attachments after the text part. Part 0, for instance, is named p0.txt and
  // holds "part 0".
  for (int part = 0; part < 5000; ++part) {
    message += std::format(
        "--b\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; "
        "filename=\"p{}.txt\"\r\n\r\npart {}\r\n",
        part, part);
  }
  message += "--b--\r\n";
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const auto request = std::format(
      "POST /__receive HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer {}\r\n"
      "Content-Type: message/rfc822\r\nContent-Length: {}\r\n\r\n{}",
      program.line_after("token: "), message.size(), message);
  // A write on a socket may take fewer bytes than offered, so the loop goes on from the first
  // unsent byte until the whole request is out.
  for (std::size_t sent = 0; sent < request.size();) {
    const auto wrote = ::write(socket, request.data() + sent, request.size() - sent);
    ASSERT_GT(wrote, 0);
    sent += static_cast<std::size_t>(wrote);
  }
  // No reply is read. The pause gives the program time to begin work on the message, so that the
  // signal lands during that work.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The socket is still open here, so the program has to exit without waiting for its client to
  // hang up.
  EXPECT_TRUE(program.terminated());
  ::close(socket);
}

}  // namespace
}  // namespace zarno::demo_service
