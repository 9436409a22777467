#include <algorithm>
#include <chrono>
#include <format>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "server/src/api/http_replica_source.hpp"
#include "server/src/api/replay.hpp"
#include "server/src/bucket/mirror/replica_mirror.hpp"
#include "server/tests/api_send/faulty_proxy.hpp"
#include "server/tests/api_send/send_fixture.hpp"
#include "server/tests/support/replica_fixture.hpp"

namespace zarno::server::api::testing {
namespace {

using server::testing::arriving;
using server::testing::gestures_shown;
using Lines = std::vector<std::string>;

constexpr int kMessages = 8;

// The lines of `shown` whose outcome the device settles at once and whatever the order of
// different targets: not the sent copies, which the device stores as each send is delivered, nor
// the moves to a view, which a screening of the sender takes away and which a retry may carry to
// the host after a later screening, or before an earlier one.
Lines of_the_user(Lines shown, const Lines& sent) {
  std::erase_if(shown, [&](const std::string& line) {
    return line.contains(" landing:") ||
           std::ranges::any_of(sent, [&](const auto& id) { return line.contains(id); });
  });
  return shown;
}

// A device that mirrors a demo host and reaches it only through a proxy that loses replies,
// resets connections and answers 503, chosen from a fixed seed.
class GesturesThroughFaults : public ::testing::Test {
 protected:
  GesturesThroughFaults() {
    auto bucket = host_.open();
    for (int i = 0; i < kMessages; ++i) {
      auto stored = arriving(std::format("m{}", i), std::format("p{}@example.org", i % 3),
                             std::format("t{}", i % 4), i + 1);
      stored.tags.push_back("role:inbox");
      must(bucket.upsert_pulled(stored));
    }
  }

  // One pass of the device's mirror over the host's own address.
  void catch_up(const std::filesystem::path& copy) {
    RemoteContent remote(SyncControl::device());
    remote.configure(host_.url(), std::string(kToken));
    bucket::mirror::ReplicaMirror mirror(
        std::make_unique<HttpReplicaSource>(must(remote.in_workspace("w")), copy.string(), "key"),
        copy.string(), "key", 50);
    EXPECT_TRUE(must(runtime_.block_on(mirror.synchronize())).caught_up);
  }

  // One gesture of the user, chosen by `random`, posted to the device.
  void gesture(ServedCopy& device, std::mt19937& random) {
    const auto message = std::format("m{}", random() % kMessages);
    Call call{"POST", "", ""};
    switch (random() % 7) {
      case 0: call.path = std::format("/threads/{}/seen", message); break;
      case 1: call.path = std::format("/threads/{}/unseen", message); break;
      case 2: call.path = std::format("/threads/{}/pin", message); break;
      case 3: call.path = std::format("/threads/{}/unpin", message); break;
      case 4:
        call.path = std::format("/threads/{}/move", message);
        call.body = R"({"view":"reading"})";
        break;
      case 5:
        call.path = "/screen";
        call.body = std::format(R"({{"sender":"p{}@example.org","verdict":"{}"}})", random() % 3,
                                random() % 2 ? "in" : "out");
        break;
      default:
        call.path = "/notes";
        call.body = std::format(R"({{"message_id":"{}","text":"note {}","base_version":"0"}})",
                                message, random() % 9);
        break;
    }
    const auto answer = device.call(call);
    EXPECT_EQ(answer.status, 200) << call.path << " " << call.body << " " << answer.body;
  }

  std::size_t queued(ServedCopy& device) {
    auto bucket = device.open();
    return static_cast<std::size_t>(
        must(bucket.connection().one<std::int64_t>("SELECT count(*) FROM actions")));
  }

  TempDir dir_;
  async::Runtime runtime_{{.name = "gestures", .threads = 2}};
  ServedCopy host_{runtime_, dir_ / "host.db", nullptr, true};
};

TEST_F(GesturesThroughFaults, TwoHundredGesturesAndTwentySendsEndWithEqualCopies) {
  const auto copy = dir_ / "device.db";
  catch_up(copy);
  FaultyProxy proxy(host_.port(), 11);
  auto remote = std::make_shared<RemoteContent>(SyncControl::device());
  remote->configure(std::format("http://127.0.0.1:{}", proxy.port()), std::string(kToken));
  ServedCopy device(runtime_, copy, remote, false);

  std::mt19937 random(5);
  Lines sent;
  for (int i = 0; i < 200; ++i) {
    gesture(device, random);
    if (i % 10 != 9) continue;
    const auto draft = std::format("d{}", i / 10);
    ASSERT_EQ(device
                  .call({"PUT", std::format("/drafts/{}", draft),
                         R"({"from":"me@example.org","to":"ann@example.org","subject":"Plans",
                             "body_html":""})"})
                  .status,
              200);
    const auto answer = device.call({"POST", "/send", send_body(draft, "Plans")});
    ASSERT_EQ(answer.status, 200) << answer.body;
    sent.emplace_back(answer.json().at("message_id").as_string());
  }
  std::ranges::sort(sent);
  const auto shown = [&] {
    auto local = device.open();
    return gestures_shown(local);
  }();

  // The background runs the gestures began may have left work behind; runs follow until the
  // queue is empty. A blocked action would stay in it until the deadline.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (queued(device) > 0 && std::chrono::steady_clock::now() < deadline) {
    must(runtime_.block_on(
        replay_actions(*remote, device.workspace().bucket_path, device.workspace().bucket_key)));
  }
  ASSERT_EQ(queued(device), 0u);
  catch_up(copy);

  auto hosted = host_.open();
  auto local = device.open();
  EXPECT_EQ(gestures_shown(local), gestures_shown(hosted));
  EXPECT_EQ(of_the_user(gestures_shown(hosted), sent), of_the_user(shown, sent))
      << "the host holds what the device showed at once";
  EXPECT_EQ(sent_ids(hosted), sent);
  EXPECT_EQ(sent_ids(local), sent);
  EXPECT_EQ(host_.call({"GET", "/drafts", {}}).body, "[]") << "every sent draft is gone";
  EXPECT_GT(proxy.dropped(), 0) << "some replies were lost after the host had acted";
}

}  // namespace
}  // namespace zarno::server::api::testing
