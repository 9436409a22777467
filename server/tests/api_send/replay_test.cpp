#include "server/src/api/replay.hpp"

#include <format>
#include <string>

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "server/tests/api_send/faulty_proxy.hpp"
#include "server/tests/api_send/send_fixture.hpp"
#include "server/tests/support/replica_fixture.hpp"

namespace zarno::server::api::testing {
namespace {

using server::testing::run_sql;

constexpr std::string_view kDraft =
    R"({"from":"me@example.org","to":"ann@example.org","subject":"Plans","body_html":"<p>x</p>"})";

// A mirroring device whose hosted server is, to begin with, nowhere to be reached.
class Replay : public ::testing::Test {
 protected:
  std::size_t queued() {
    auto bucket = device_.open();
    return static_cast<std::size_t>(
        must(bucket.connection().one<std::int64_t>("SELECT count(*) FROM actions")));
  }
  void replay() {
    must(runtime_.block_on(
        replay_actions(*remote_, device_.workspace().bucket_path, device_.workspace().bucket_key)));
  }
  std::string queue_send(std::string_view draft) {
    EXPECT_EQ(device_.call({"PUT", std::format("/drafts/{}", draft), std::string(kDraft)}).status,
              200);
    auto sent = device_.call({"POST", "/send", send_body(draft, "Plans")});
    EXPECT_EQ(sent.status, 200) << sent.body;
    EXPECT_EQ(sent.json().at("queued"), true);
    return std::string(sent.json().at("message_id").as_string());
  }

  TempDir dir_;
  async::Runtime runtime_{{.name = "replay", .threads = 2}};
  std::shared_ptr<RemoteContent> remote_ = [] {
    auto remote = std::make_shared<RemoteContent>(SyncControl::device());
    remote->configure("http://127.0.0.1:1", std::string(kToken));
    return remote;
  }();
  ServedCopy device_{runtime_, dir_ / "device.db", remote_, false};
};

TEST_F(Replay, WhileTheHostIsDownDraftsAndSendsWaitAndSurviveARestartThenArriveOnce) {
  ASSERT_EQ(device_.call({"PUT", "/drafts/d1", std::string(kDraft)}).status, 200);
  const auto message_id = queue_send("d2");
  EXPECT_EQ(device_
                .call({"POST", "/send", R"({"to":["a@b"],"subject":"s","body_text":"x",
      "commit":true})"})
                .error(),
            "draft_id is required on a device");

  device_.stop();
  device_.serve();
  auto listed = device_.call({"GET", "/drafts", {}}).json().as_array();
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(listed.back().at("id"), "d1");
  EXPECT_EQ(queued(), 2u) << "the save of d1 and the send of d2, which took its save in";

  ServedCopy host(runtime_, dir_ / "host.db", nullptr, true);
  remote_->configure(host.url(), std::string(kToken));
  replay();
  replay();

  auto hosted = host.open();
  EXPECT_EQ(sent_ids(hosted), std::vector<std::string>{message_id});
  auto drafts = host.call({"GET", "/drafts", {}}).json().as_array();
  ASSERT_EQ(drafts.size(), 1u) << "the sent draft is gone, the saved one arrived";
  EXPECT_EQ(drafts[0].at("id"), "d1");
  EXPECT_EQ(queued(), 0u);
  auto local = device_.open();
  EXPECT_EQ(sent_ids(local), std::vector<std::string>{message_id})
      << "the device stores its own copy of what the host sent";
}

TEST_F(Replay, ThroughAFaultyNetworkTwentySendsEndAsExactlyTwentySentMessages) {
  std::vector<std::string> ids;
  for (int i = 0; i < 20; ++i) ids.push_back(queue_send(std::format("d{}", i)));
  std::ranges::sort(ids);

  ServedCopy host(runtime_, dir_ / "host.db", nullptr, true);
  FaultyProxy proxy(host.port(), 7);
  remote_->configure(std::format("http://127.0.0.1:{}", proxy.port()), std::string(kToken));
  for (int run = 0; run < 200 && queued() > 0; ++run) replay();

  EXPECT_EQ(queued(), 0u);
  auto hosted = host.open();
  EXPECT_EQ(sent_ids(hosted), ids);
  EXPECT_GT(proxy.dropped(), 0) << "some replies were lost after the host had sent";
}

TEST_F(Replay, ASendTheHostRefusesIsStillADraftOnBothSides) {
  queue_send("d1");
  ServedCopy host(runtime_, dir_ / "host.db", nullptr, true);
  {
    auto hosted = host.open();
    run_sql(hosted, "UPDATE identities SET email = 'other@example.org'");
  }
  remote_->configure(host.url(), std::string(kToken));
  replay();

  auto hosted = host.open();
  EXPECT_TRUE(sent_ids(hosted).empty());
  EXPECT_EQ(host.call({"GET", "/drafts/d1", {}}).json().at("subject"), "Plans");
  EXPECT_EQ(device_.call({"GET", "/drafts/d1", {}}).status, 200);
  EXPECT_EQ(queued(), 0u);
}

}  // namespace
}  // namespace zarno::server::api::testing
