#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/src/error.hpp"
#include "tools/bench/src/mail_set.hpp"
#include "tools/bench/src/table.hpp"

// The peer that the table measures beside the mail API: notmuch, a mail indexer whose commands a
// person runs one at a time, timed on the same generated mail written out as a maildir. Each of its
// works is a whole run of its command, as a person or a client that calls it waits for it.
namespace zarno::bench {

// The peer's rows of the table, in order, each beside the work of ours that it answers.
std::vector<Row> peer_works();

// Writes every message of the bucket at `bucket` into the maildir `maildir` (its folders made
// when missing) as a plain text message of its own in cur/, with the stored sender, recipients,
// subject, date and text, its id as Message-ID and, for a message of another's conversation, that
// conversation's id in References, so that a reader threads it as the bucket does. Gives how many
// messages it wrote.
Result<std::uint64_t> write_maildir(const std::filesystem::path& bucket,
                                    const std::filesystem::path& maildir);

// Times the peer's works on the mail prepared under `cache` for `size` messages: the maildir and
// its index are made once under `cache`/<size>/notmuch (again when the seeded mail was made anew),
// and each run leaves them as it found them. Gives one value per row of `peer_works`, unset for
// the rows that `only` leaves out, and all unset when notmuch is not installed. Blocks the calling
// thread.
Result<std::vector<std::optional<double>>> time_peer(const std::filesystem::path& cache,
                                                     std::uint64_t size,
                                                     const std::optional<std::string>& only,
                                                     const Progress& progress);

}  // namespace zarno::bench
