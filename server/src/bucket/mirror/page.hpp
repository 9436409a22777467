#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/src/error.hpp"
#include "server/src/bucket/replica/collection.hpp"

// The statements by which a page of hosted rows is written into the local tables. Each takes
// the page as one JSON array text, ?1, and handles every row of its collection at once. Pure
// text builders; any thread may call them.
namespace zarno::server::bucket::mirror {

// A local table that a collection other than messages is written to: its key columns (as the
// key array holds them) and the columns that its value fills, in order.
struct MirrorTable {
  std::string_view collection;
  std::string_view table;
  std::span<const std::string_view> key_columns;
  std::span<const std::string_view> value_columns;
};

// The table of a collection; messages has none ("missing replica table messages").
Result<const MirrorTable*> table(replica::Collection collection);

// The common-table prefix that gives, as `fresh`, the page's rows of the collection that are
// newer than their record: key, revision, deleted and value.
std::string fresh(replica::Collection collection);

// The statement that writes the page's fresh live rows of the collection.
Result<std::string> upsert_sql(replica::Collection collection);

// The statement that removes the rows that the page's fresh deletions name.
Result<std::string> delete_sql(replica::Collection collection);

}  // namespace zarno::server::bucket::mirror
