#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/src/async/runtime.hpp"
#include "platform/src/error.hpp"
#include "tools/bench/src/mail_set.hpp"
#include "tools/bench/src/table.hpp"

// What the benchmark times: each work of the table with its goal, and the server's works timed over
// HTTP against a demo service.
namespace zarno::bench {

// The server's works of the table in order, named for a larger size of `large_size` messages.
std::vector<Row> works(std::uint64_t large_size);

// The median time in milliseconds of the rounds of a work: round 0, which is not counted, then at
// least 5 and at most 41 rounds, fewer once six seconds have passed; the first failure ends it.
Result<double> median_ms(const std::function<Result<void>(std::size_t round)>& round);

// A raw message of about 3 KB whose Message-ID is new in every call, numbered `round`.
std::string raw_arrival(std::size_t round);

// Starts a demo service on the data directory `data`, prepared for `size` messages, and times
// every work of `works` that has a route, over HTTP on 127.0.0.1: the median of several rounds
// after one that is not counted; then a device's first mirror of it all into a new copy in
// `data`, once, with the megabytes that copy holds. Gives one value per work, in the same order,
// unset for the works it cannot measure. Fails on the first answer that is not a success, naming
// the work. With `only`, times just the works whose name holds it. Blocks the calling thread, which
// must not be one of the runtime's.
Result<std::vector<std::optional<double>>> time_server(async::Runtime& runtime,
                                                       const std::filesystem::path& data,
                                                       std::uint64_t size,
                                                       const std::optional<std::string>& only,
                                                       const Progress& progress);

}  // namespace zarno::bench
