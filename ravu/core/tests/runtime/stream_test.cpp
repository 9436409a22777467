#include "ravu/core/runtime/stream.hpp"

#include <atomic>
#include <vector>

#include <gtest/gtest.h>

namespace ravu::stream {
namespace {

using Taken = std::variant<Header, Data, Finish, Failed, Cancelled>;

std::vector<Taken> drain(StreamWriter& writer) {
  std::vector<Taken> frames;
  while (auto frame = writer.try_consume_frame()) {
    frames.push_back(*frame);
    if (std::holds_alternative<Cancelled>(*frame)) break;
  }
  return frames;
}

const Header default_header{.status = 200, .content_type = "application/octet-stream"};

TEST(StreamWriter, KeepsTheProtocolOrderWhateverItIsAskedInWhatOrder) {
  struct Case {
    const char* name;
    std::function<void(StreamWriter&)> steps;
    std::vector<Taken> frames;
  };
  const std::vector<Case> cases = {
      {"finish alone", [](StreamWriter& w) { w.finish(); }, {default_header, Finish{}}},
      {"fail adds no header", [](StreamWriter& w) { w.fail(404, "gone"); }, {Failed{404, "gone"}}},
      {"fail after finish",
       [](StreamWriter& w) { w.finish(), w.fail(500, "late"); },
       {default_header, Finish{}}},
      {"finish after fail",
       [](StreamWriter& w) { w.fail(500, "x"), w.finish(); },
       {Failed{500, "x"}}},
      {"header then finish",
       [](StreamWriter& w) {
         (void)w.write_header(404, "text/plain", "default-src 'none'"), w.finish();
       },
       {Header{404, "text/plain", "default-src 'none'"}, Finish{}}},
      {"frames before a cancel come first",
       [](StreamWriter& w) { (void)w.write_header(200, "a/b"), w.cancel(), w.finish(); },
       {Header{200, "a/b", std::nullopt}, Cancelled{}}},
  };
  for (const auto& c : cases) {
    StreamWriter writer;
    c.steps(writer);
    EXPECT_EQ(drain(writer), c.frames) << c.name;
  }
}

TEST(StreamWriter, RefusesAHeaderOutOfOrderAndAfterACancel) {
  StreamWriter ended;
  ended.finish();
  EXPECT_EQ(ended.write_header(200, "a/b").error(), WriteError::out_of_order);
  StreamWriter twice;
  ASSERT_TRUE(twice.write_header(200, "a/b"));
  EXPECT_EQ(twice.write_header(200, "a/b").error(), WriteError::out_of_order);
  twice.cancel();
  EXPECT_EQ(twice.write_header(200, "a/b").error(), WriteError::cancelled);
  EXPECT_EQ(text(WriteError::cancelled), "stream was cancelled by the consumer");
  EXPECT_EQ(text(WriteError::out_of_order), "stream write out of protocol order");
}

TEST(StreamRegistry, AcceptsPlainNamesOnceAndStartsOnlyRegisteredStreams) {
  StreamRegistry registry;
  auto nothing = [](const StreamRequest&,
                    const std::shared_ptr<StreamWriter>&) -> std::expected<void, std::string> {
    return {};
  };
  EXPECT_EQ(registry.register_handler("", nothing), RegisterOutcome::invalid_name);
  EXPECT_EQ(registry.register_handler("a b", nothing), RegisterOutcome::invalid_name);
  EXPECT_EQ(registry.register_handler("Chan-nel_2", nothing), RegisterOutcome::registered);
  std::atomic<int> second = 0;
  EXPECT_EQ(registry.register_handler(
                "Chan-nel_2",
                [&](const StreamRequest&,
                    const std::shared_ptr<StreamWriter>&) -> std::expected<void, std::string> {
                  ++second;
                  return {};
                }),
            RegisterOutcome::already_registered);
  EXPECT_FALSE(registry.dispatch("other", "/"));
  {
    auto stream = registry.dispatch("Chan-nel_2", "/");
    ASSERT_TRUE(stream);
  }
  EXPECT_EQ(second.load(), 0) << "the first handler stays";
}

TEST(StreamRegistry, AHandlerErrorFailsTheStreamWithoutAFinish) {
  StreamRegistry registry;
  registry.register_handler(
      "failing",
      [](const StreamRequest& request,
         const std::shared_ptr<StreamWriter>& writer) -> std::expected<void, std::string> {
        EXPECT_EQ(request.path, "/7");
        (void)writer->write_header(404, "text/plain");
        return std::unexpected("no such thing");
      });
  registry.register_handler(
      "throwing",
      [](const StreamRequest&, const std::shared_ptr<StreamWriter>&)
          -> std::expected<void, std::string> { throw std::runtime_error("broken"); });
  std::vector<Taken> frames;
  {
    auto stream = registry.dispatch("failing", "/7");
    ASSERT_TRUE(stream);
    stream->writer().wait_until_terminal();
    frames = drain(stream->writer());
  }
  EXPECT_EQ(frames, (std::vector<Taken>{Header{404, "text/plain", std::nullopt},
                                        Failed{500, "no such thing"}}));
  auto thrown = registry.dispatch("throwing", "/");
  thrown->writer().wait_until_terminal();
  EXPECT_EQ(drain(thrown->writer()), (std::vector<Taken>{default_header, Finish{}}));
}

TEST(Stream, DroppingItWakesAHandlerThatWaitsForTheEnd) {
  StreamRegistry registry;
  std::atomic<bool> woke = false;
  registry.register_handler(
      "waiting",
      [&](const StreamRequest&,
          const std::shared_ptr<StreamWriter>& writer) -> std::expected<void, std::string> {
        writer->wait_until_terminal();
        woke = true;
        return {};
      });
  {
    auto stream = registry.dispatch("waiting", "/");
    ASSERT_TRUE(stream);
  }
  EXPECT_TRUE(woke.load()) << "the drop joined the handler's thread";
}

}  // namespace
}  // namespace ravu::stream
