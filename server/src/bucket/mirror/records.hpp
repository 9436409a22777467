#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "platform/src/json/record.hpp"
#include "server/src/bucket/replica/collection.hpp"

// What a mirror bucket records of the hosted replica it copies, and how a page is applied.
// Plain values.
namespace zarno::server::bucket::mirror {

// Where the copy stands, as a pass starts: the hosted epoch, the collection and cursor of the
// snapshot still being copied (none once it is complete), and the hosted revision through which
// the copy is complete.
struct StoredMirror {
  std::string epoch;
  std::optional<replica::Collection> snapshot_collection;
  std::optional<std::string> snapshot_cursor;
  std::int64_t change_cursor = 0;

  bool operator==(const StoredMirror&) const = default;
};

// How far a copy has come: messages held here, messages of the hosted workspace, whether every
// collection's snapshot is in, and whether the copy has reached the hosted revision.
struct MirrorProgress {
  std::int64_t retained = 0;
  std::int64_t total = 0;
  bool metadata_complete = false;
  bool caught_up = false;

  bool operator==(const MirrorProgress&) const = default;

  static constexpr auto fields =
      json::fields(json::field("retained", &MirrorProgress::retained),
                   json::field("total", &MirrorProgress::total),
                   json::field("metadata_complete", &MirrorProgress::metadata_complete),
                   json::field("caught_up", &MirrorProgress::caught_up))
          .named("MirrorProgress");
};

// A page of the snapshot, after which it goes on in `next` from `cursor` (both none once done).
struct SnapshotPage {
  std::optional<replica::Collection> next;
  std::optional<std::string> cursor;
};
// A page of the change log, after which the copy is complete through `cursor`.
struct ChangesPage {
  std::string cursor;
};
// The whole current content of one collection, which replaces the local one.
struct ReplacePage {
  replica::Collection collection;
};
using MirrorPageKind = std::variant<SnapshotPage, ChangesPage, ReplacePage>;

}  // namespace zarno::server::bucket::mirror
