/*
 * Reads JSON text through the parser in detail and writes values back as text. The two parse
 * functions differ only in which value of a repeated key survives. write and write_pretty run the
 * same recursive write_value, which appends to one string handed down through the levels; an
 * indent of zero makes the text compact. describe shares the number writer with them, so a
 * floating-point number reads the same in an error text as in written JSON.
 */
#include "platform/src/json/value.hpp"

#include <charconv>
#include <format>

#include <boost/json/object.hpp>

#include "platform/src/json/parser.hpp"

namespace platform::json {

Result<Value> parse(std::string_view text) {
  auto parsed = TRY(detail::parse_noting_duplicates(text));
  // Only the value is taken from the parser's result, and it is moved out, which spares a copy of
  // the whole tree.
  return std::move(parsed.value);
}

Result<Value> parse_keeping_first(std::string_view text) {
  auto parsed = TRY(detail::parse_noting_duplicates(text, detail::Repeated::keep_first));
  return std::move(parsed.value);
}

std::optional<std::size_t> value_end(std::string_view text, std::size_t at) {
  return detail::checked_end(text, at);
}

namespace {

void write_string(std::string_view text, std::string& out) {
  out += '"';
  // Runs of characters that need no escape are copied whole: a list's text is mostly such runs.
  std::size_t run = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    // Read as unsigned, since a plain char may be signed, and the bytes of UTF-8 text outside
    // ASCII would then be negative and pass for control characters.
    const auto c = static_cast<unsigned char>(text[at]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    // For the text a"b, the quote at offset 1 flushes the run "a", the next run starts at offset
    // 2, and the append after the loop writes "b".
    out.append(text, run, at - run);
    run = at + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: std::format_to(std::back_inserter(out), "\\u{:04x}", static_cast<unsigned>(c));
    }
  }
  out.append(text, run);
  out += '"';
}

template <class Integer>
void write_integer(Integer number, std::string& out) {
  // The longest 64-bit integers, such as -9223372036854775808, take 20 characters, so the
  // conversion cannot run out of room and its error is not looked at.
  char buffer[24];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number);
  out.append(buffer, end);
}

// Writes the value; with an indent, each member or element stands on a line of its own.
void write_value(const Value& value, std::string& out, int indent, int depth) {
  auto new_line = [&](int level) {
    // With an indent of 2, an element of the outermost array stands at level 1 after two blanks,
    // and the closing bracket at level 0 after none.
    if (indent == 0) return;
    out += '\n';
    out.append(static_cast<std::size_t>(indent) * static_cast<std::size_t>(level), ' ');
  };
  switch (value.kind()) {
    case boost::json::kind::null: out += "null"; break;
    case boost::json::kind::bool_: out += value.get_bool() ? "true" : "false"; break;
    case boost::json::kind::int64: write_integer(value.get_int64(), out); break;
    case boost::json::kind::uint64: write_integer(value.get_uint64(), out); break;
    case boost::json::kind::double_: detail::write_number(value.get_double(), out); break;
    case boost::json::kind::string: write_string(value.get_string(), out); break;
    case boost::json::kind::array: {
      const Array& array = value.get_array();
      out += '[';
      for (std::size_t i = 0; i < array.size(); ++i) {
        if (i > 0) out += ',';
        new_line(depth + 1);
        write_value(array[i], out, indent, depth + 1);
      }
      // An empty array stays [] even with an indent.
      if (!array.empty()) new_line(depth);
      out += ']';
      break;
    }
    case boost::json::kind::object: {
      const Object& object = value.get_object();
      out += '{';
      bool first = true;
      for (const auto& member : object) {
        if (!first) out += ',';
        first = false;
        new_line(depth + 1);
        write_string(member.key(), out);
        out += indent == 0 ? ":" : ": ";
        write_value(member.value(), out, indent, depth + 1);
      }
      if (!object.empty()) new_line(depth);
      out += '}';
      break;
    }
  }
}

}  // namespace

std::string write(const Value& value) {
  std::string out;
  write_value(value, out, 0, 0);
  return out;
}

std::string write_pretty(const Value& value) {
  std::string out;
  write_value(value, out, 2, 0);
  return out;
}

// stable_erase moves the later members down one place, at a cost that grows with their number; a
// plain erase would put the last member into the gap.
bool erase(Object& object, std::string_view key) { return object.stable_erase(key) > 0; }

std::string describe(const Value& value) {
  switch (value.kind()) {
    case boost::json::kind::null: return "null";
    case boost::json::kind::bool_: return std::format("boolean `{}`", value.get_bool());
    case boost::json::kind::int64: return std::format("integer `{}`", value.get_int64());
    case boost::json::kind::uint64: return std::format("integer `{}`", value.get_uint64());
    case boost::json::kind::double_: {
      std::string number;
      detail::write_number(value.get_double(), number);
      return std::format("floating point `{}`", number);
    }
    case boost::json::kind::string: return "string " + quoted(value.get_string());
    case boost::json::kind::array: return "sequence";
    case boost::json::kind::object: return "map";
  }
  return "value";
}

}  // namespace platform::json
