/*
 * Tags the mentions in a text buffer and draws rounded shapes for tagged text in a text view. On
 * the buffer side, tag_mentions clears the tags of the last pass, marks each trigger followed by a
 * known name, then has the characters around it widened, because the shapes reach past the text
 * they belong to. On the drawing side, the functions take a tag, measure one rectangle per display
 * line in buffer coordinates and paint a pill, a shadow or a chip over it. Nothing is cached here
 * between calls: the tags in the buffer's tag table are the only state the two sides share, so the
 * tagging has to come first.
 */
#include "ravu/native/linux/kinds/mentions.hpp"

#include <algorithm>
#include <array>
#include <format>
#include <string>
#include <string_view>

#include "ravu/native/linux/kinds/text_colors.hpp"
#include "ravu/native/linux/nodes/json.hpp"

namespace ravu::native::kinds {
namespace {

constexpr const char* kMention = "ravu-mention";
constexpr const char* kOpens = "ravu-mention-opens";
constexpr const char* kCloses = "ravu-mention-closes";
constexpr const char* kNoSpace = "ravu-mention-no-space";
// The start of a family of tag names: spacing_tag adds the amount, and remove_room_tags finds the
// whole family again by this prefix.
constexpr std::string_view kSpacing = "ravu-mention-spacing-";

// How far a pill reaches past its text on the left and right. It is also the paragraph indent of
// the opening tag, so a pill at the start of a line has exactly the room it overhangs.
constexpr int kPillInset = 6;
constexpr int kChipInset = 2;

GtkTextTag* lookup(GtkTextBuffer* buffer, const char* name) {
  return gtk_text_tag_table_lookup(gtk_text_buffer_get_tag_table(buffer), name);
}

// Decodes UTF-8 to one element per character, so that an index in the result can serve as a
// character offset in the text buffer. An invalid sequence still yields an element, the error
// value of the GLib call.
std::u32string scalars(std::string_view text) {
  std::u32string out;
  const char* at = text.data();
  const char* end = at + text.size();
  while (at < end) {
    out += static_cast<char32_t>(g_utf8_get_char_validated(at, end - at));
    at = g_utf8_find_next_char(at, end);
    // GLib returns null once the next character would lie at or past the end. The last character
    // is already appended by then, and a null pointer must not reach the loop's test and the next
    // read.
    if (at == nullptr) break;
  }
  return out;
}

bool is_space(gunichar c) { return g_unichar_isspace(c) != 0; }

// Whether a mention may end before the character: a name goes on through letters, digits, "-"
// and "_".
bool ends_name(const std::u32string& text, std::size_t at) {
  // The end of the text ends a name too. This test also keeps the index below in range.
  if (at >= text.size()) return true;
  auto c = static_cast<gunichar>(text[at]);
  return g_unichar_isalnum(c) == 0 && c != '-' && c != '_';
}

// Entries that are not strings, or are empty, are skipped. The order of the names does not matter,
// since tag_mentions takes the longest match.
std::vector<std::u32string> names_of(const nodes::json::Array& mentions) {
  std::vector<std::u32string> names;
  for (const auto& item : mentions) {
    if (item.is_string() && !item.as_string().empty())
      names.push_back(scalars(std::string_view(item.as_string())));
  }
  return names;
}

void apply(GtkTextBuffer* buffer, GtkTextTag* tag, int start, int end) {
  GtkTextIter from, to;
  gtk_text_buffer_get_iter_at_offset(buffer, &from, start);
  gtk_text_buffer_get_iter_at_offset(buffer, &to, end);
  gtk_text_buffer_apply_tag(buffer, tag, &from, &to);
}

// Takes the mention tag and the tags that make room for it off the whole text. The tags themselves
// stay in the table, where the next pass looks them up again.
void remove_room_tags(GtkTextBuffer* buffer) {
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  for (const char* name : {kMention, kOpens, kCloses, kNoSpace}) {
    if (auto* tag = lookup(buffer, name)) gtk_text_buffer_remove_tag(buffer, tag, &start, &end);
  }
  std::vector<GtkTextTag*> spacing;
  gtk_text_tag_table_foreach(
      gtk_text_buffer_get_tag_table(buffer),
      [](GtkTextTag* tag, gpointer data) {
        g_autofree char* name = nullptr;
        g_object_get(tag, "name", &name, nullptr);
        std::string_view text = name == nullptr ? "" : name;
        if (text.size() > 20 && text.starts_with(kSpacing))
          static_cast<std::vector<GtkTextTag*>*>(data)->push_back(tag);
      },
      &spacing);
  for (auto* tag : spacing) gtk_text_buffer_remove_tag(buffer, tag, &start, &end);
}

// Calls `visit` with the bounds of every range of the tag, in buffer order.
template <typename Visit>
void for_each_range(GtkTextBuffer* buffer, GtkTextTag* tag, Visit visit) {
  // The visitor may apply other tags, but must not insert or delete characters: `end` is used
  // again after the call, and a change of the text would make it invalid.
  GtkTextIter at;
  gtk_text_buffer_get_start_iter(buffer, &at);
  while (true) {
    if (!gtk_text_iter_has_tag(&at, tag) && !gtk_text_iter_forward_to_tag_toggle(&at, tag)) return;
    // The walk can stop at the end of the buffer, where no character carries the tag.
    if (!gtk_text_iter_has_tag(&at, tag)) return;
    auto end = at;
    gtk_text_iter_forward_to_tag_toggle(&end, tag);
    visit(at, end);
    at = end;
  }
}

enum class Side { before, after };

// Room beside a mention's neighbour character: white space widens a little (more where it is
// alone at a line's edge); anything else widens by the whole inset, and the white space beyond it
// shrinks so that the gap does not grow twice.
void reserve_beside(GtkTextBuffer* buffer, GtkTextTag* mention, GtkTextIter c, Side side,
                    std::vector<int>& counters) {
  auto character = gtk_text_iter_get_char(&c);
  if (character == '\t') return;
  auto offset = static_cast<std::size_t>(gtk_text_iter_get_offset(&c));
  // The offset indexes the counters, which hold one entry per character; the position after the
  // last character has none.
  if (offset >= counters.size()) return;
  if (is_space(character)) {
    auto after = c;
    gtk_text_iter_forward_char(&after);
    bool edge = gtk_text_iter_starts_line(&c) || gtk_text_iter_ends_line(&after);
    // Amounts add up in the counter, so white space between two mentions gets both shares. In
    // "@ann @bob" the space gets 8 as the neighbour after the first and 6 as the one before the
    // second, 14 in all. A lone space that starts the line before a mention gets 12, and one that
    // ends the line after it gets 16.
    counters[offset] += edge ? (side == Side::before ? 12 : 16) : (side == Side::before ? 6 : 8);
    return;
  }
  // In "@ann, hi" the comma gets 12, and the space beyond it is then shrunk by the no-space tag
  // below.
  counters[offset] += 12;
  auto beyond = c;
  bool exists = side == Side::before
                    ? gtk_text_iter_backward_char(&beyond)
                    : gtk_text_iter_forward_char(&beyond) && !gtk_text_iter_is_end(&beyond);
  if (!exists) return;
  auto next = gtk_text_iter_get_char(&beyond);
  // A line break counts as white space as well, so the line-end test is what keeps it out. White
  // space inside another mention keeps its size.
  if (!is_space(next) || next == '\t' || gtk_text_iter_ends_line(&beyond) ||
      gtk_text_iter_has_tag(&beyond, mention))
    return;
  auto end = beyond;
  gtk_text_iter_forward_char(&end);
  gtk_text_buffer_apply_tag(buffer, lookup(buffer, kNoSpace), &beyond, &end);
}

// Finds or makes the tag for one amount, so each amount has a single tag per buffer however many
// characters use it.
GtkTextTag* spacing_tag(GtkTextBuffer* buffer, int amount) {
  auto name = std::format("{}{}", kSpacing, amount);
  if (auto* tag = lookup(buffer, name.c_str())) return tag;
  auto* tag = gtk_text_buffer_create_tag(buffer, name.c_str(), "letter-spacing",
                                         amount * PANGO_SCALE, nullptr);
  // A new tag starts with the highest priority. At the lowest, this one gives way to any other tag
  // that sets letter spacing on the same character.
  gtk_text_tag_set_priority(tag, 0);
  return tag;
}

// The pixels above or below the lines of the paragraph that starts at `line`: the view's, unless
// a tag on its first character sets them (the last such tag wins).
int paragraph_pixels(GtkTextView* view, GtkTextIter line, bool above) {
  const char* set_name = above ? "pixels-above-lines-set" : "pixels-below-lines-set";
  const char* name = above ? "pixels-above-lines" : "pixels-below-lines";
  int pixels = above ? gtk_text_view_get_pixels_above_lines(view)
                     : gtk_text_view_get_pixels_below_lines(view);
  // GTK lists the tags by rising priority, so overwriting `pixels` leaves the value of the
  // strongest one. Only the list is freed here; the tags belong to the table.
  g_autoptr(GSList) tags = gtk_text_iter_get_tags(&line);
  for (auto* item = tags; item != nullptr; item = item->next) {
    gboolean set = FALSE;
    g_object_get(item->data, set_name, &set, nullptr);
    if (set) g_object_get(item->data, name, &pixels, nullptr);
  }
  return pixels;
}

int top_of(GtkTextView* view, const GtkTextIter& at) {
  GdkRectangle location;
  gtk_text_view_get_iter_location(view, &at, &location);
  return location.y;
}

// The smallest y from `low` to `high` whose iterator at the line's left is not before `target`,
// to within a pixel.
int first_y_at(GtkTextView* view, int low, int high, const GtkTextIter& target) {
  // `low` is taken to lie before the target and `high` at or after it; neither is tested. With
  // bounds 0 and 20 and a line that begins at 13, the middles 10, 15, 12 and 13 narrow the range
  // to 12 and 13, and 13 is returned. Bounds a pixel apart or less return `high` at once.
  while (high - low > 1) {
    int middle = low + (high - low) / 2;
    GtkTextIter at;
    gtk_text_view_get_iter_at_location(view, &at, 0, middle);
    if (gtk_text_iter_compare(&at, &target) >= 0) {
      high = middle;
    } else {
      low = middle;
    }
  }
  return high;
}

GtkTextIter display_line_start(GtkTextView* view, GtkTextIter at) {
  if (!gtk_text_view_starts_display_line(view, &at))
    gtk_text_view_backward_display_line_start(view, &at);
  return at;
}

void append_rounded(GtkSnapshot* snapshot, const GskRoundedRect& shape, const GdkRGBA& colour) {
  gtk_snapshot_push_rounded_clip(snapshot, &shape);
  gtk_snapshot_append_color(snapshot, &colour, &shape.bounds);
  gtk_snapshot_pop(snapshot);
}

GskRoundedRect pill_shape(GtkTextView* view, const graphene_rect_t& segment, int inset,
                          float corner, float height) {
  // Both sides are held within the view: with an inset of 6, text at 4 that is 50 wide gives a
  // shape from 0 to 60, not from -2.
  float left = segment.origin.x < inset ? 0 : segment.origin.x - inset;
  float right = segment.origin.x + segment.size.width + inset;
  float width = static_cast<float>(gtk_widget_get_width(GTK_WIDGET(view)));
  if (right >= width) right = width;
  // Centres the shape on the line, so a height of 16 in a segment of 22 starts 3 pixels down.
  float top = segment.origin.y + (segment.size.height - height) / 2;
  auto bounds = GRAPHENE_RECT_INIT(left, top, std::max(right - left, 0.0F), height);
  GskRoundedRect shape;
  // The corner never exceeds half the height, which keeps the radii valid for very low shapes.
  gsk_rounded_rect_init_from_rect(&shape, &bounds, std::min(corner, height / 2));
  return shape;
}

void append_pill(GtkSnapshot* snapshot, GtkTextView* view, const graphene_rect_t& segment,
                 const GdkRGBA* colour, bool primary) {
  auto shape = pill_shape(view, segment, kPillInset, 5, segment.size.height);
  // No colour means the shadow alone. An outset shadow paints only outside the shape, so the pill
  // itself needs a second call with its colour.
  if (colour == nullptr) {
    auto shadow =
        primary ? GdkRGBA{5 / 255.0F, 7 / 255.0F, 25 / 255.0F, 0.45F} : GdkRGBA{0, 0, 0, 0.4F};
    gtk_snapshot_append_outset_shadow(snapshot, &shape, &shadow, 0, 1, 0, 2);
    return;
  }
  append_rounded(snapshot, shape, *colour);
  // A thin light edge along the top, as if lit from above.
  GdkRGBA light{1, 1, 1, primary ? 0.22F : 0.1F};
  auto edge =
      GRAPHENE_RECT_INIT(shape.bounds.origin.x, shape.bounds.origin.y, shape.bounds.size.width, 1);
  gtk_snapshot_push_rounded_clip(snapshot, &shape);
  gtk_snapshot_append_color(snapshot, &light, &edge);
  gtk_snapshot_pop(snapshot);
}

}  // namespace

// Must run once per buffer before reserve_mention_room, which looks these tags up by name. A
// second run would clash with the names already in the table; tag_mentions avoids that by calling
// it only when it creates the mention tag.
void create_mention_room_tags(GtkTextBuffer* buffer) {
  gtk_text_buffer_create_tag(buffer, kOpens, "indent", kPillInset, nullptr);
  gtk_text_buffer_create_tag(buffer, kCloses, "right-margin", 8, nullptr);
  gtk_text_buffer_create_tag(buffer, kNoSpace, "scale", 0.01, nullptr);
}

// Makes room around every range of the tag. It only adds tags, so those of an earlier pass must be
// gone first. A line that is nothing but a mention gets the opening and the closing tag on its
// first character and no spacing.
void reserve_mention_room(GtkTextBuffer* buffer, GtkTextTag* tag) {
  std::vector<int> counters(static_cast<std::size_t>(gtk_text_buffer_get_char_count(buffer)), 0);
  for_each_range(buffer, tag, [&](GtkTextIter start, GtkTextIter end) {
    auto line = start;
    gtk_text_iter_set_line_offset(&line, 0);
    auto line_next = line;
    gtk_text_iter_forward_char(&line_next);
    if (gtk_text_iter_starts_line(&start)) {
      // Indent and margin are paragraph attributes, which GTK reads from the first character of
      // the paragraph. That is why the closing tag below goes there too, and not on the mention at
      // the line's end.
      gtk_text_buffer_apply_tag(buffer, lookup(buffer, kOpens), &line, &line_next);
    } else {
      auto before = start;
      gtk_text_iter_backward_char(&before);
      reserve_beside(buffer, tag, before, Side::before, counters);
    }
    if (gtk_text_iter_ends_line(&end)) {
      gtk_text_buffer_apply_tag(buffer, lookup(buffer, kCloses), &line, &line_next);
    } else {
      reserve_beside(buffer, tag, end, Side::after, counters);
    }
  });
  // Spacing is applied only after all ranges are counted: two spacing tags on one character would
  // not add up, as the stronger one would win.
  for (std::size_t offset = 0; offset < counters.size(); ++offset) {
    if (counters[offset] == 0) continue;
    auto at = static_cast<int>(offset);
    apply(buffer, spacing_tag(buffer, counters[offset]), at, at + 1);
  }
}

void tag_mentions(const nodes::Node& node, GtkTextBuffer* buffer) {
  const auto* mentions = nodes::member(node.props, "mentions");
  if (mentions == nullptr || !mentions->is_array()) return;
  auto* mention = lookup(buffer, kMention);
  if (mention == nullptr) {
    mention = gtk_text_buffer_create_tag(buffer, kMention, "weight", 600, nullptr);
    create_mention_room_tags(buffer);
  }
  auto link = text_color(node, "link");
  // Set on every call, not just at creation, so that a changed link colour reaches a tag that
  // already exists.
  g_object_set(mention, "foreground-rgba", &link, nullptr);
  remove_room_tags(buffer);
  auto trigger = scalars(nodes::get_string(node.props, "trigger").value_or(""));
  // An empty trigger would match at every position. Returning after the removal leaves the text
  // without mentions.
  if (trigger.empty()) return;
  auto names = names_of(mentions->as_array());
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  // TRUE keeps invisible text in the string; without it the indices would fall behind the buffer's
  // offsets.
  g_autofree char* whole = gtk_text_buffer_get_text(buffer, &start, &end, TRUE);
  auto text = scalars(whole);
  std::size_t at = 0;
  while (at < text.size()) {
    bool opens = at == 0 || is_space(static_cast<gunichar>(text[at - 1]));
    std::size_t longest = 0;
    if (opens && text.compare(at, trigger.size(), trigger) == 0) {
      // The trigger matched in full, so this index is at most the text's length, which the
      // comparisons below need in order not to throw.
      auto name_at = at + trigger.size();
      for (const auto& name : names) {
        // With the names "Ann" and "Ann Lee", "@Ann Lee!" matches both and takes the longer, so
        // `stop` is 0 + 1 + 7 = 8. "@Anna" matches neither, because a letter follows "Ann".
        if (name.size() > longest && text.compare(name_at, name.size(), name) == 0 &&
            ends_name(text, name_at + name.size()))
          longest = name.size();
      }
    }
    if (longest == 0) {
      ++at;
      continue;
    }
    auto stop = at + trigger.size() + longest;
    apply(buffer, mention, static_cast<int>(at), static_cast<int>(stop));
    at = stop;
  }
  reserve_mention_room(buffer, mention);
}

// The vertical band of the display line that holds the iterator, without the paragraph's spacing.
// A paragraph at 100 that is 50 high, with 4 pixels above and 6 below, gives a single line the
// band from 104 to 144. Where a paragraph wraps, the inner borders are searched for with
// first_y_at.
LineBand display_line_box(GtkTextView* view, const GtkTextIter& at) {
  auto paragraph = at;
  gtk_text_iter_set_line_offset(&paragraph, 0);
  int paragraph_top = 0, paragraph_height = 0;
  gtk_text_view_get_line_yrange(view, &paragraph, &paragraph_top, &paragraph_height);
  auto line = display_line_start(view, at);
  int top = 0;
  if (gtk_text_iter_starts_line(&line)) {
    top = paragraph_top + paragraph_pixels(view, paragraph, true);
  } else {
    auto previous = line;
    gtk_text_view_backward_display_line(view, &previous);
    previous = display_line_start(view, previous);
    top = first_y_at(view, top_of(view, previous), top_of(view, line), line);
  }
  auto next = line;
  bool moved = gtk_text_view_forward_display_line(view, &next);
  int bottom = 0;
  // This is the paragraph's last display line when there is no next one or the next belongs to
  // another paragraph, so its bottom comes from the paragraph's own box.
  if (!moved || gtk_text_iter_get_line(&next) != gtk_text_iter_get_line(&paragraph) ||
      gtk_text_iter_starts_line(&next)) {
    bottom = paragraph_top + paragraph_height - paragraph_pixels(view, paragraph, false);
  } else {
    bottom = first_y_at(view, top_of(view, line), top_of(view, next), next);
  }
  return {top, std::max(bottom - top, 0)};
}

std::vector<graphene_rect_t> tag_segments(GtkTextView* view, GtkTextTag* tag) {
  std::vector<graphene_rect_t> segments;
  for_each_range(gtk_text_view_get_buffer(view), tag, [&](GtkTextIter start, GtkTextIter end) {
    for (auto at = start; gtk_text_iter_compare(&at, &end) < 0; gtk_text_iter_forward_char(&at)) {
      GdkRectangle location;
      gtk_text_view_get_iter_location(view, &at, &location);
      // The first character of a range always opens a segment, so `segments.back()` below is never
      // called on an empty vector. Each later display line opens another, which gives a wrapped
      // mention one shape per line.
      bool opens = gtk_text_iter_equal(&at, &start) || gtk_text_view_starts_display_line(view, &at);
      if (opens) {
        auto band = display_line_box(view, at);
        segments.push_back(GRAPHENE_RECT_INIT(
            static_cast<float>(location.x), static_cast<float>(band.y),
            static_cast<float>(location.width), static_cast<float>(band.height)));
        continue;
      }
      auto& open = segments.back();
      // Taking the outermost edges, not the last character's, also covers characters that do not
      // run from left to right. Boxes at 10, 8 wide, and at 18, 9 wide, join to one at 10, 17
      // wide.
      float left = std::min(open.origin.x, static_cast<float>(location.x));
      float right = std::max(open.origin.x + open.size.width,
                             static_cast<float>(location.x + location.width));
      open.origin.x = left;
      open.size.width = right - left;
    }
  });
  return segments;
}

void append_mention_pills(GtkTextView* view, GtkTextTag* tag, const GdkRGBA* colour, bool primary,
                          GtkSnapshot* snapshot) {
  for (const auto& segment : tag_segments(view, tag))
    append_pill(snapshot, view, segment, colour, primary);
}

void append_mention_shadows(GtkTextView* view, GtkTextTag* tag, bool primary,
                            GtkSnapshot* snapshot) {
  int x = 0, y = 0;
  // The segments are in buffer coordinates, so the snapshot is moved to where the buffer's origin
  // lies in the widget. append_mention_pills and append_code_chips do no such shift and expect a
  // snapshot already in buffer coordinates.
  gtk_text_view_buffer_to_window_coords(view, GTK_TEXT_WINDOW_WIDGET, 0, 0, &x, &y);
  gtk_snapshot_save(snapshot);
  auto offset = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
  gtk_snapshot_translate(snapshot, &offset);
  append_mention_pills(view, tag, nullptr, primary, snapshot);
  gtk_snapshot_restore(snapshot);
}

void append_code_chips(GtkTextView* view, GtkTextTag* tag, const GdkRGBA& colour,
                       GtkSnapshot* snapshot, int chip_height) {
  // Without a chip height the code gets full-line pills with their wider inset and light edge;
  // otherwise it gets flat chips, no higher than their line.
  if (chip_height <= 0) {
    append_mention_pills(view, tag, &colour, false, snapshot);
    return;
  }
  for (const auto& segment : tag_segments(view, tag)) {
    float height = std::min(static_cast<float>(chip_height), segment.size.height);
    append_rounded(snapshot, pill_shape(view, segment, kChipInset, 4, height), colour);
  }
}

GdkRGBA mention_tint(const nodes::Node& node) {
  auto tint = design_color("accent.soft").value_or(text_color(node, "link"));
  // Replaces the alpha of whichever colour was found, so the tint is equally translucent with the
  // design colour and with the link fallback.
  tint.alpha = 0.22F;
  return tint;
}

}  // namespace ravu::native::kinds
