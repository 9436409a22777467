#include "tools/bench/src/batch_works.hpp"

#include <format>
#include <string>

#include "platform/src/json/value.hpp"
#include "ravu/native/linux/nodes/batch_text.hpp"
#include "src/main_view/list/mail_rows.hpp"
#include "tools/bench/src/works.hpp"

namespace zarno::bench {
namespace {

namespace json = platform::json;

// The desktop's time for the rows: UTC, a little after the newest message.
constexpr std::int64_t kNow = 1'796'000'000;
const time::Zone kZone{.now = [] { return kNow; },
                       .utc_offset_at = [](std::int64_t) -> Result<std::int32_t> { return 0; }};

// A message of the Inbox as the service lists it, with words of the lengths a demo Inbox has,
// and a quote and a dash that the row's text escapes.
model::ViewMessage message(std::size_t index) {
  const auto sender = index % 97;
  return {
      .message_id = std::format("<bench-{}@bench.test>", index),
      .subject = std::format("Scale message {} — \"lane {}\"", index, sender),
      .from = std::format("sender{}@demo.test", sender),
      .from_name = std::format("Scale Sender {}", sender),
      .date = kNow - static_cast<std::int64_t>(index) * 60,
      .snippet = std::format("ordinary fixture search body, only the words of message {}, long "
                             "enough to be cut short in a row of the list as the window draws it",
                             index),
      .unread = index % 3 != 0,
      .has_attachment = index % 4 == 0,
      .account = "personal",
      .count = static_cast<std::int64_t>(index % 5 + 1)};
}

// A row of the mail list as the program makes it for the toolkit, with the menu of an Inbox row.
json::Value mail_row(std::size_t index) {
  using main_view::MailCommand;
  const main_view::stream::RowContext context{.zone = &kZone, .can_write = true};
  const auto listed = message(index);
  return main_view::stream::mail_row(
             listed, {.id = listed.message_id, .sender = listed.from}, context,
             {MailCommand::reply, MailCommand::forward, MailCommand::mark_read,
              MailCommand::move_to, MailCommand::trash})
      .into_value();
}

// One batch that inserts `rows` mail rows into the list node of a window, as a warm start's first
// batch of the Inbox does.
std::string inserting_batch(std::size_t rows) {
  std::string text = R"({"window":"main","generation":1,"batch":2,"ops":[)";
  for (std::size_t index = 0; index < rows; ++index) {
    if (index > 0) text += ',';
    text += std::format(R"({{"op":"insert","node":412,"index":{0},"key":"<bench-{0}@bench.test>",)"
                        R"("row":{1}}})",
                        index, json::write(mail_row(index)));
  }
  return text + "]}";
}

// The insert operations of a batch as the reader gave them.
const json::Array* operations(const json::Value& batch) {
  const auto* object = batch.if_object();
  const auto* ops = object != nullptr ? object->if_contains("ops") : nullptr;
  return ops != nullptr ? ops->if_array() : nullptr;
}

// Whether the reader kept every row as its text, and the first `shown` read back as inserted.
Result<void> check(const json::Value& batch, std::size_t rows, std::size_t shown) {
  const auto* ops = operations(batch);
  if (ops == nullptr || ops->size() != rows) return fail("the batch read holds no list of rows");
  for (std::size_t index = 0; index < rows; ++index) {
    const auto& op = (*ops)[index].as_object();
    if (!ravu::native::nodes::insert_row_text(op)) {
      return fail(std::format("the batch reader read row {} into a value", index));
    }
    if (index >= shown) continue;
    auto row = ravu::native::nodes::insert_row(op);
    if (!row || *row != mail_row(index)) {
      return fail(std::format("row {} does not read back as inserted", index));
    }
  }
  return {};
}

}  // namespace

Result<BatchFigures> time_batch(std::size_t rows, std::size_t shown) {
  const auto text = inserting_batch(rows);
  auto kept = ravu::native::nodes::read_batch(text);
  if (!kept) return fail("the batch reader does not read the batch");
  TRY(check(*kept, rows, shown));
  BatchFigures figures{.rows = static_cast<double>(rows), .shown_rows = static_cast<double>(shown)};
  figures.read = TRY(median_ms([&](std::size_t) -> Result<void> {
    if (!ravu::native::nodes::read_batch(text)) return fail("the batch reader failed");
    return {};
  }));
  const auto& ops = *operations(*kept);
  figures.shown = TRY(median_ms([&](std::size_t) -> Result<void> {
    for (std::size_t index = 0; index < shown; ++index) {
      if (!ravu::native::nodes::insert_row(ops[index].as_object())) return fail("a row is lost");
    }
    return {};
  }));
  figures.whole = TRY(median_ms([&](std::size_t) -> Result<void> {
    TRY(json::parse(text));
    return {};
  }));
  return figures;
}

std::vector<Row> batch_rows(const BatchFigures* figures) {
  const auto rows = grouped(figures ? static_cast<std::uint64_t>(figures->rows) : 20000);
  const auto shown = grouped(figures ? static_cast<std::uint64_t>(figures->shown_rows) : 40);
  const auto whole = figures ? std::format(" (read whole as JSON {:.0f} ms)", figures->whole) : "";
  // A row holds its value only once read: a list binds the rows near its viewport. The batch of a
  // start is read within the tenth of a second a start can spare for it, and the rows shown within
  // an eighth of a frame.
  return {
      {.work = std::format("read a batch inserting {} rows, each kept as its text", rows),
       .values = {figures ? std::optional(figures->read) : std::nullopt},
       .goal = {.most = 100, .text = "100 ms" + whole}},
      {.work = std::format("read the {} rows a list shows of it", shown),
       .values = {figures ? std::optional(figures->shown) : std::nullopt},
       .goal = {.most = 2, .text = "2 ms"}},
  };
}

}  // namespace zarno::bench
