#pragma once

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "platform/src/async/runtime.hpp"
#include "platform/src/async/time.hpp"
#include "platform/src/async/watch.hpp"
#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "server/src/bucket/bucket.hpp"

namespace zarno::server::testing {

// A prepared bucket file and a runtime with worker threads for the tasks watching it.
class BucketTasks : public ::testing::Test {
 protected:
  std::string path() const { return (dir_ / "zarno.db").string(); }
  Bucket open() const { return must(Bucket::open(path(), "key")); }

  // Names the conversation in a write of the store's own, which raises the replica revision.
  void rename_thread(std::string_view name) const {
    auto bucket = open();
    auto write = must(bucket.begin_write());
    must(
        bucket.connection().run("INSERT INTO thread_name(thread, name) VALUES ('t', ?1) "
                                "ON CONFLICT(thread) DO UPDATE SET name = excluded.name",
                                name));
    must(bucket.commit(std::move(write)));
  }

  // Whether the receiver sees a new value within the limit; false also when it finds the
  // channel closed.
  template <class T>
  bool changes_within(async::watch::Receiver<T>& receiver, std::chrono::milliseconds limit) {
    auto changed = runtime_.block_on(async::timeout(limit, receiver.changed()));
    return changed && *changed;
  }

  TempDir dir_;
  Bucket prepared_ = open();
  async::Runtime runtime_{{.name = "bucket-tasks", .threads = 2}};
};

}  // namespace zarno::server::testing
