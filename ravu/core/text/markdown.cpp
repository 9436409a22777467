/*
 * Converts Markdown to a Document by parsing it with cmark-gfm and walking the resulting tree. The
 * iterator reports nodes in document order; entering one appends text or opens a style, and
 * leaving it closes the style and separates blocks. Open styles and open lists are kept on two
 * stacks that follow the nesting. Fenced and indented code is rendered by code() or unified_diff()
 * and embedded. Line feeds left after the last block are trimmed at the end.
 */
#include <format>
#include <memory>
#include <mutex>
#include <vector>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include "platform/src/text.hpp"
#include "ravu/core/text/document.hpp"

namespace ravu::text {
namespace {

struct ParserFree {
  void operator()(cmark_parser* parser) const { cmark_parser_free(parser); }
};
struct NodeFree {
  void operator()(cmark_node* node) const { cmark_node_free(node); }
};
struct IterFree {
  void operator()(cmark_iter* iter) const { cmark_iter_free(iter); }
};

// The three extensions that a message may use, and no other.
constexpr std::string_view kExtensions[] = {"table", "strikethrough", "tasklist"};

std::unique_ptr<cmark_parser, ParserFree> new_parser() {
  static std::once_flag registered;
  // Registration is global to the process, so it runs a single time even when several threads
  // parse at once.
  std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });
  std::unique_ptr<cmark_parser, ParserFree> parser(cmark_parser_new(CMARK_OPT_DEFAULT));
  for (auto name : kExtensions) {
    // An extension that is not found is skipped, and its syntax then stays ordinary text.
    if (auto* extension = cmark_find_syntax_extension(std::string(name).c_str()))
      cmark_parser_attach_syntax_extension(parser.get(), extension);
  }
  return parser;
}

std::string_view literal(cmark_node* node) {
  const char* text = cmark_node_get_literal(node);
  // A string_view must not be built from a null pointer, so null becomes an empty view. The view
  // points into the node and is valid only while the tree lives.
  return text == nullptr ? std::string_view() : std::string_view(text);
}

std::string_view type_name(cmark_node* node) {
  const char* name = cmark_node_get_type_string(node);
  return name == nullptr ? std::string_view() : std::string_view(name);
}

// A style opened by a node and closed when the same node ends.
struct Open {
  cmark_node* node;
  std::string style;
  std::optional<std::string> value;
  std::size_t start;
};

// An open list: the number of its next item, or none for a bulleted one.
struct OpenList {
  std::optional<std::uint64_t> next;
};

// Gives the table span its value, one word per column: a centred column and one without a mark
// give "center,left".
std::string alignments(cmark_node* table) {
  std::string out;
  auto columns = cmark_gfm_extensions_get_table_columns(table);
  const std::uint8_t* aligned = cmark_gfm_extensions_get_table_alignments(table);
  for (std::uint16_t column = 0; column < columns; ++column) {
    char mark = aligned == nullptr ? '\0' : static_cast<char>(aligned[column]);
    if (column > 0) out += ',';
    out += mark == 'c' ? "center" : mark == 'r' ? "right" : "left";
  }
  return out;
}

// Walks the parser's nodes in order, appending text and opening and closing styles.
class Walk {
 public:
  // Keeps a reference and a view, so both the document and the soft break text must outlive the
  // walk.
  Walk(Document& document, std::string_view soft_break)
      : document_(document), soft_break_(soft_break) {}

  Result<void> enter(cmark_node* node) {
    switch (cmark_node_get_type(node)) {
      case CMARK_NODE_HEADING:
        // Separation comes before open(), which records the current length as the start; the other
        // way round the style would cover the line feeds.
        document_.separate(2);
        open(node, std::format("heading{}", cmark_node_get_heading_level(node)));
        break;
      case CMARK_NODE_BLOCK_QUOTE:
        document_.separate(1);
        open(node, "quote");
        break;
      case CMARK_NODE_EMPH: open(node, "emphasis"); break;
      case CMARK_NODE_STRONG: open(node, "strong"); break;
      case CMARK_NODE_LINK:
        // A link inside an image's description gets no span. Its text is still appended, as the
        // rest of the description is.
        if (image_depth_ == 0) {
          const char* url = cmark_node_get_url(node);
          open(node, "link", std::string(url == nullptr ? "" : url));
        }
        break;
      case CMARK_NODE_IMAGE: ++image_depth_; break;
      case CMARK_NODE_LIST:
        document_.separate(1);
        if (cmark_node_get_list_type(node) == CMARK_ORDERED_LIST) {
          // The list starts at the number of its first item in the source; later items are counted
          // up from there, whatever numbers they carry.
          lists_.push_back({static_cast<std::uint64_t>(cmark_node_get_list_start(node))});
        } else {
          lists_.push_back({});
        }
        break;
      case CMARK_NODE_ITEM: item(node); break;
      case CMARK_NODE_CODE_BLOCK: TRY(code_block(node)); break;
      case CMARK_NODE_TEXT: document_.append(literal(node)); break;
      case CMARK_NODE_CODE: {
        std::size_t start = document_.append(literal(node));
        document_.close_span(start, "code", "inline");
        break;
      }
      case CMARK_NODE_HTML_INLINE:
      case CMARK_NODE_HTML_BLOCK: document_.append(literal(node)); break;
      case CMARK_NODE_SOFTBREAK: document_.append(soft_break_); break;
      case CMARK_NODE_LINEBREAK: document_.append("\n"); break;
      case CMARK_NODE_THEMATIC_BREAK: {
        document_.separate(2);
        std::size_t start = document_.append("────────");
        document_.close_span(start, "rule");
        document_.separate(2);
        break;
      }
      // Extension node types get their values at run time and cannot be case labels, so they are
      // told apart by name.
      default: enter_extension(node); break;
    }
    return {};
  }

  void exit(cmark_node* node) {
    switch (cmark_node_get_type(node)) {
      // Inside a list one line feed keeps items close together; elsewhere two leave an empty line
      // between blocks.
      case CMARK_NODE_PARAGRAPH: document_.separate(lists_.empty() ? 2 : 1); break;
      case CMARK_NODE_HEADING:
      case CMARK_NODE_BLOCK_QUOTE:
        close(node);
        document_.separate(2);
        break;
      case CMARK_NODE_EMPH:
      case CMARK_NODE_STRONG:
      case CMARK_NODE_LINK: close(node); break;
      case CMARK_NODE_IMAGE: --image_depth_; break;
      case CMARK_NODE_LIST:
        if (!lists_.empty()) lists_.pop_back();
        // Checked after the pop, so the end of a nested list adds no empty line before the outer
        // list's next item.
        document_.separate(lists_.empty() ? 2 : 1);
        break;
      case CMARK_NODE_ITEM: document_.separate(1); break;
      default: exit_extension(node); break;
    }
  }

 private:
  void open(cmark_node* node, std::string style, std::optional<std::string> value = {}) {
    open_.push_back({node, std::move(style), std::move(value), document_.length()});
  }

  void close(cmark_node* node) {
    // Makes the call harmless for nodes that opened nothing, such as a link within an image or a
    // table row. Nested styles close from the inside out, so inner spans come before outer ones.
    if (open_.empty() || open_.back().node != node) return;
    auto last = std::move(open_.back());
    open_.pop_back();
    document_.close_span(last.start, std::move(last.style), std::move(last.value));
  }

  void item(cmark_node* node) {
    document_.separate(1);
    // Two spaces for each level below the outermost: an item in a third-level list is indented by
    // four.
    std::string marker(2 * (lists_.empty() ? 0 : lists_.size() - 1), ' ');
    if (!lists_.empty() && lists_.back().next) {
      auto& next = *lists_.back().next;
      marker += std::format("{}. ", next);
      if (next != UINT64_MAX) ++next;
    } else {
      marker += "• ";
    }
    std::size_t start = document_.append(marker);
    document_.close_span(start, "list-marker");
    // A task item is still an item node and differs only in its type name. The box is appended
    // after the marker's span has closed, so it lies outside that style.
    if (type_name(node) == "tasklist")
      document_.append(cmark_gfm_extensions_get_tasklist_item_checked(node) ? "☑ " : "☐ ");
  }

  Result<void> code_block(cmark_node* node) {
    document_.separate(2);
    const char* info = cmark_node_get_fence_info(node);
    std::string_view language = platform::text::trim_start(info == nullptr ? "" : info);
    // Only the first word of the info string names the language: "cpp title=x" gives "cpp".
    // Without a separator the search returns npos and the whole string is kept.
    language = language.substr(0, language.find_first_of(" \t\r\n\v\f"));
    std::string_view body = literal(node);
    if (platform::text::ascii_lower(language) == "diff") {
      auto diff = unified_diff(body);
      if (diff) {
        document_.embed(*diff);
      } else {
        // A diff that cannot be read does not fail the message: its text is embedded as plain
        // code, and the error travels along as a diagnostic.
        Document plain;
        plain.append(body);
        plain.add_span({.start = 0, .end = plain.length(), .style = "code"});
        plain.add_diagnostic(diff.error().text());
        document_.embed(plain);
      }
    } else {
      // An error from code(), unlike one from a diff, ends the whole conversion.
      document_.embed(TRY(code(body, language)));
    }
    document_.separate(2);
    return {};
  }

  void enter_extension(cmark_node* node) {
    auto name = type_name(node);
    if (name == "table") {
      document_.separate(2);
      open(node, "table", alignments(node));
    } else if (name == "table_header") {
      // No separation is needed here, since the header is the first thing in a table that has just
      // been separated.
      open(node, "table-head");
    } else if (name == "table_row") {
      document_.separate(1);
    } else if (name == "table_cell") {
      // A tab goes before each cell, the first included, so a row of "a" and "b" reads "\ta\tb".
      document_.append("\t");
    } else if (name == "strikethrough") {
      open(node, "strike");
    }
  }

  void exit_extension(cmark_node* node) {
    auto name = type_name(node);
    if (name == "table") {
      close(node);
      document_.separate(2);
    } else if (name == "table_header" || name == "table_row") {
      close(node);
      document_.separate(1);
    } else if (name == "strikethrough") {
      close(node);
    }
  }

  Document& document_;
  std::string_view soft_break_;
  std::vector<Open> open_;
  std::vector<OpenList> lists_;
  int image_depth_ = 0;
};

}  // namespace

Result<Document> markdown(std::string_view source, std::string_view soft_break) {
  auto parser = new_parser();
  cmark_parser_feed(parser.get(), source.data(), source.size());
  // Finishing the parser hands over the tree, which is freed separately from the parser. The
  // iterator is declared later and is therefore destroyed before the nodes it points into.
  std::unique_ptr<cmark_node, NodeFree> root(cmark_parser_finish(parser.get()));
  Document document;
  Walk walk(document, soft_break);
  std::unique_ptr<cmark_iter, IterFree> iter(cmark_iter_new(root.get()));
  for (auto event = cmark_iter_next(iter.get()); event != CMARK_EVENT_DONE;
       event = cmark_iter_next(iter.get())) {
    auto* node = cmark_iter_get_node(iter.get());
    if (event == CMARK_EVENT_ENTER) {
      TRY(walk.enter(node));
    } else if (event == CMARK_EVENT_EXIT) {
      walk.exit(node);
    }
  }
  // Blocks leave their separators behind: "# Hi" yields "Hi\n\n" up to here and "Hi" afterwards,
  // with the heading span unchanged.
  document.trim_trailing_line_feeds();
  return document;
}

}  // namespace ravu::text
