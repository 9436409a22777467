#pragma once

#include <string>
#include <string_view>

namespace zarno::model {

// The order of a list. A view page takes unread, newest and oldest; a search takes newest, oldest
// and relevance. The values keep their codes 0 to 3.
enum class ListOrder { unread, newest, oldest, relevance };

// The ORDER BY keys of newest (undated last, date descending, message id ascending) or oldest
// (the exact reverse) over the row alias `alias`. Any other order is taken as newest.
std::string date_order(ListOrder order, std::string_view alias);

}  // namespace zarno::model
