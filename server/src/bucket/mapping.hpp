#pragma once

#include <cstdint>
#include <format>

#include "platform/src/error.hpp"
#include "platform/src/sqlite/connection.hpp"

// How a bucket connection reads the file: through a mapping of it, or page by page into the
// connection's own small cache.
namespace zarno::server::bucket {

// How much of the file a connection reads through a mapping rather than copying its pages into
// its own cache; the library keeps to its own limit below this. A search of thousands of hits
// reads most of its pages from outside any cache, and a kept connection costs address space this
// way, not heap. The library maps again once another connection has changed the file, so a
// compaction that shrinks it is safe, and a file that took the path's place leaves the old one
// mapped only until its connection is closed. The price: a read error of the disk, or a file cut
// short by another program, ends the process with a signal instead of giving an error. Every page
// read through the mapping stays in the process's memory for as long as the connection lives.
inline constexpr std::int64_t kMappedBytes = std::int64_t{1} << 31;

// Sets how much of the file the connection reads through its mapping: with none, the mapping is
// let go and every page is read from the file. Only while no statement of the connection runs.
inline Result<void> map_file(sqlite::Connection& db, std::int64_t bytes) {
  return db.run_script(std::format("PRAGMA mmap_size = {};", bytes));
}

}  // namespace zarno::server::bucket
