#include "tools/bench/src/mail_set.hpp"

#include <array>
#include <chrono>
#include <format>
#include <fstream>
#include <system_error>

#include "platform/src/files.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/demo/demo.hpp"
#include "server/src/provider/records.hpp"
#include "tools/demo-service/src/service.hpp"

namespace zarno::bench {
namespace {

namespace fs = std::filesystem;

// The demo service's bucket is not encrypted; the key only names the workspace to the store.
constexpr std::string_view kBucketKey = "demo";
// Written last, so that a preparation cut short is seen as not done. A change to what is prepared
// changes the text, and the next run prepares again.
constexpr std::string_view kReadyMark =
    "thread of 10, pins 1%, moves 3%, marigold 5%, juniper 50%, personal cursor\n";
constexpr std::array kMoveTargets = {"reading", "records"};

Result<void> made(const fs::path& path, std::string_view step, std::error_code error) {
  if (error) return fail(std::format("{} {}: {}", step, quoted(path.string()), error.message()));
  return {};
}

bool ready(const fs::path& place) {
  return files::read(place / "ready").value_or("") == kReadyMark;
}

// Pins, moves, the common word and the cursor, on a freshly seeded bucket. Each gesture is the
// store's own step, as the API's handlers take it for a message no provider holds.
Result<void> add_extras(const fs::path& bucket_path, std::uint64_t size, const Progress& progress) {
  auto bucket = TRY(server::Bucket::open(bucket_path.string(), kBucketKey));
  progress(std::format("merging {} messages into {}", kMergedIntoLongThread.size(), kLongThread));
  for (const auto number : kMergedIntoLongThread) {
    TRY(bucket.merge_thread(server::demo::scale_message_id(number), kLongThread));
  }
  const auto extras = Extras::for_size(size);
  progress(std::format("pinning {} conversations", extras.pins));
  for (std::uint64_t pin = 0; pin < extras.pins; ++pin) {
    TRY(bucket.apply_write_back(server::demo::scale_message_id(pin * 100 + 1),
                                server::provider::Pinned{.on_provider = false}));
  }
  progress(std::format("moving {} conversations", extras.moves));
  for (std::uint64_t move = 0; move < extras.moves; ++move) {
    const auto thread = server::demo::scale_message_id(move * 33 + 7);
    TRY(bucket.move_thread_to_view(thread, kMoveTargets[move % kMoveTargets.size()]));
  }
  progress(std::format("writing {} into one message of twenty and {} into one of two",
                       quoted(kCommonWord), quoted(kHalfWord)));
  {
    auto write = TRY(bucket.begin_write());
    TRY(bucket.connection().run(
        "UPDATE messages SET body_text = body_text || iif(id % 20 = 0, ' ' || ?1, '') || "
        "iif(id % 2 = 1, ' ' || ?2, '') WHERE message_id GLOB 'scale-*' AND (id % 20 = 0 OR "
        "id % 2 = 1)",
        kCommonWord, kHalfWord));
    TRY(bucket.commit(std::move(write)));
  }
  const auto personal = server::demo::accounts().front();
  TRY(bucket.set_sync_state(
      personal.name,
      server::provider::SyncCursor{server::provider::JmapCursor{"demo", 0, true, true, true}}));
  return bucket.checkpoint(true);
}

Result<void> seed(async::Runtime& runtime, const fs::path& place, std::uint64_t size,
                  const Progress& progress) {
  std::error_code error;
  fs::remove_all(place, error);
  TRY(made(place, "remove", error));
  const auto bucket_path = demo_service::Service::bucket_path(place);
  fs::create_directories(bucket_path.parent_path(), error);
  TRY(made(bucket_path.parent_path(), "create", error));

  const auto start = std::chrono::steady_clock::now();
  auto stored = [&progress, size, start](std::uint64_t count) {
    if (count % 10000 != 0 && count != size) return;
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    progress(std::format("seeded {} of {} messages ({:.0f} s)", count, size, spent.count()));
  };
  TRY(runtime.block_on(
      server::demo::seed(bucket_path.string(), std::string(kBucketKey), size, stored)));
  TRY(add_extras(bucket_path, size, progress));
  std::ofstream(place / "ready") << kReadyMark;
  return {};
}

}  // namespace

Result<fs::path> prepare_mail(async::Runtime& runtime, const fs::path& cache, std::uint64_t size,
                              const Progress& progress) {
  const auto folder = cache / std::format("{}", size);
  const auto seeded = folder / "seeded";
  if (!ready(seeded)) {
    TRY(seed(runtime, seeded, size, progress));
  } else {
    progress(std::format("the seeded {} messages are kept in {}", size, seeded.string()));
  }

  auto run = folder / "run";
  std::error_code error;
  fs::remove_all(run, error);
  TRY(made(run, "remove", error));
  // The bucket's whole folder, so that its passwords' key file (and any log) come with it.
  const auto from = demo_service::Service::bucket_path(seeded).parent_path();
  const auto to = demo_service::Service::bucket_path(run).parent_path();
  fs::create_directories(to, error);
  TRY(made(to, "create", error));
  fs::copy(from, to, fs::copy_options::recursive, error);
  TRY(made(to, "copy to", error));
  return run;
}

}  // namespace zarno::bench
