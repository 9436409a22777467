/*
 * Builds and shows read-only formatted text in two layers: a GtkTextView subclass that works out
 * its own size, and the node callbacks that fill it. An update collects the source and parser
 * options, and when they differ from the last ones it parses the source to JSON and builds a fresh
 * buffer whose tags carry the meaning of each range. A second pass then gives those tags their
 * looks, and it runs alone when just the theme, role or card changed. Both passes drop the cached
 * sizes, which the widget recomputes as it is measured and allocated. Rebuilding has to come
 * before styling, since a new buffer starts with unstyled tags.
 */
#include <algorithm>
#include <array>
#include <format>
#include <memory>
#include <optional>
#include <string>

#include <glib.h>

#include "platform/src/json/value.hpp"
#include "ravu/core/text/parse.hpp"
#include "ravu/native/linux/kinds/families.hpp"
#include "ravu/native/linux/kinds/mentions.hpp"
#include "ravu/native/linux/kinds/text_colors.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/layout.hpp"
#include "ravu/native/linux/style/queries.hpp"

extern "C" {

// A text view that asks for the width of its widest line, so that a short message takes only the
// room it needs and a long one wraps at the width it is given.
struct RavuTextView {
  // Must stay the first field: GObject treats a pointer to this struct as a pointer to its parent
  // type.
  GtkTextView parent;
  // Cached width of the widest line with its margins and one spare pixel; it counts only while
  // natural_width_valid is set.
  int natural_width;
  gboolean natural_width_valid;
  // Source id of the pending idle resize, 0 when none is queued. queue_resize_soon and the
  // first-layout handler both rely on it being cleared once the source is gone.
  guint resize_idle;
  // Last height worked out, margins included. It is kept when the text changes, so the view holds
  // its old height until a new one is known.
  int content_height;
  // Width of the last allocation that measured the text; -1 until the first one, which is how
  // text_view_map tells a first showing from a later one.
  int allocated_width;
  int estimated_width;    // The width the content height was last worked out at; -1 for none.
  gboolean height_final;  // The content height was measured from laid-out lines only.
};
struct RavuTextViewClass {
  GtkTextViewClass parent;
};

// Also defines ravu_text_view_parent_class, through which the overrides below chain up, and
// expects the init and class_init functions at the end of the widget part.
G_DEFINE_TYPE(RavuTextView, ravu_text_view, GTK_TYPE_TEXT_VIEW)

}  // extern "C"

namespace ravu::native::kinds {
namespace {

// An unchecked cast, so the widget passed must really be a RavuTextView.
RavuTextView* text_view_of(GtkWidget* widget) { return reinterpret_cast<RavuTextView*>(widget); }

// What the tags over a run of text change in its layout, the higher priority winning.
struct RunLook {
  // Allocated by merge_tags only when a tag sets some font field; line_width frees it once the
  // Pango attribute has taken its own copy.
  PangoFontDescription* font = nullptr;  // Owned.
  double scale = 1;
  std::optional<int> letter_spacing;
  int left_margin = 0, right_margin = 0, indent = 0;
};

// Folds the tags at one position into `look`, walking upwards in priority. Font fields, spacing,
// margins and indent are replaced by the later tag, while scales multiply: 1.25 under 0.8 gives 1.
void merge_tags(GtkTextIter at, RunLook& look) {
  g_autoptr(GSList) tags = gtk_text_iter_get_tags(&at);  // Lowest priority first.
  for (auto* item = tags; item != nullptr; item = item->next) {
    auto* tag = GTK_TEXT_TAG(item->data);
    gboolean scale_set = FALSE, spacing_set = FALSE, left_set = FALSE, right_set = FALSE,
             indent_set = FALSE;
    // The "-set" flags are read first because an unset property still returns a default, which
    // would wipe out the value a lower tag had given.
    g_object_get(tag, "scale-set", &scale_set, "letter-spacing-set", &spacing_set,
                 "left-margin-set", &left_set, "right-margin-set", &right_set, "indent-set",
                 &indent_set, nullptr);
    PangoFontDescription* font = nullptr;
    g_object_get(tag, "font-desc", &font, nullptr);
    if (font != nullptr) {
      // A description with no fields set adds nothing, so look.font may stay null. The copy
      // returned by g_object_get is freed either way.
      if (pango_font_description_get_set_fields(font) != 0) {
        if (look.font == nullptr) look.font = pango_font_description_new();
        pango_font_description_merge(look.font, font, TRUE);
      }
      pango_font_description_free(font);
    }
    if (scale_set) {
      double scale = 1;
      g_object_get(tag, "scale", &scale, nullptr);
      look.scale *= scale;
    }
    if (spacing_set) {
      int spacing = 0;
      g_object_get(tag, "letter-spacing", &spacing, nullptr);
      look.letter_spacing = spacing;
    }
    if (left_set) g_object_get(tag, "left-margin", &look.left_margin, nullptr);
    if (right_set) g_object_get(tag, "right-margin", &look.right_margin, nullptr);
    if (indent_set) g_object_get(tag, "indent", &look.indent, nullptr);
  }
}

// The pixel width of one buffer line laid out with its tags, margins included.
int line_width(GtkTextView* view, GtkTextIter start, int default_spacing) {
  // Lays the line out apart from the view and without a wrap width, so the result does not depend
  // on the current allocation. A text 120 pixels wide with margins of 16 and 8 gives 144.
  auto end = start;
  // The check is needed because forward_to_line_end, called on an iterator already at a line end,
  // moves on to the end of the next line. An empty line would then be measured with its successor.
  if (!gtk_text_iter_ends_line(&end)) gtk_text_iter_forward_to_line_end(&end);
  g_autofree char* text = gtk_text_iter_get_slice(&start, &end);
  auto layout =
      gtk::Ref<PangoLayout>::adopt(gtk_widget_create_pango_layout(GTK_WIDGET(view), text));
  if (auto* tabs = gtk_text_view_get_tabs(view)) {
    pango_layout_set_tabs(layout.get(), tabs);
    pango_tab_array_free(tabs);
  }
  auto* attributes = pango_attr_list_new();
  int left = gtk_text_view_get_left_margin(view), right = gtk_text_view_get_right_margin(view);
  int indent = 0;
  std::size_t byte = 0;
  auto run = start;
  while (gtk_text_iter_compare(&run, &end) < 0) {
    auto next = run;
    // A run reaches to the next place where some tag starts or stops. When there is none, or it
    // lies beyond this line, the run is cut at the line's end, which also ends the loop.
    if (!gtk_text_iter_forward_to_tag_toggle(&next, nullptr) ||
        gtk_text_iter_compare(&next, &end) > 0)
      next = end;
    g_autofree char* piece = gtk_text_iter_get_slice(&run, &next);
    auto length = std::string_view(piece).size();
    RunLook look;
    merge_tags(run, look);
    // Pango indexes attributes by UTF-8 byte, not by character, hence the running byte count taken
    // from the slices. The list takes ownership of the attribute inserted.
    auto cover = [&](PangoAttribute* attribute) {
      attribute->start_index = static_cast<guint>(byte);
      attribute->end_index = static_cast<guint>(byte + length);
      pango_attr_list_insert(attributes, attribute);
    };
    if (look.font != nullptr) {
      cover(pango_attr_font_desc_new(look.font));
      pango_font_description_free(look.font);
    }
    if (look.scale != 1) cover(pango_attr_scale_new(look.scale));
    // Inserted for every run, also when no tag sets a spacing, because the fresh layout knows
    // nothing of the role's default.
    cover(pango_attr_letter_spacing_new(look.letter_spacing.value_or(default_spacing)));
    // A tag's margin replaces the view's instead of adding to it, and the last run with a nonzero
    // value decides for the whole line.
    if (look.left_margin != 0) left = look.left_margin;
    if (look.right_margin != 0) right = look.right_margin;
    if (look.indent != 0) indent = look.indent;
    byte += length;
    run = next;
  }
  pango_layout_set_attributes(layout.get(), attributes);
  pango_attr_list_unref(attributes);
  int width = 0;
  pango_layout_get_pixel_size(layout.get(), &width, nullptr);
  // A negative indent hangs the first line to the left and needs no extra width, so it counts as
  // 0.
  return width + left + std::max(indent, 0) + right;
}

int natural_width(GtkWidget* widget) {
  auto* self = text_view_of(widget);
  // Laying out every line is costly, so the result stands until forget_natural_width or a new root
  // clears the flag.
  if (self->natural_width_valid) return self->natural_width;
  auto* view = GTK_TEXT_VIEW(widget);
  auto* buffer = gtk_text_view_get_buffer(view);
  std::string_view role = gtk_text_view_get_monospace(view) ? "mono-small" : "body";
  // Pango counts letter spacing in 1/1024 of a unit: a role spacing of 0.5 becomes 512.
  int spacing = static_cast<int>(style::letter_spacing(role) * PANGO_SCALE);
  int widest = 0;
  int lines = gtk_text_buffer_get_line_count(buffer);
  for (int line = 0; line < lines; ++line) {
    GtkTextIter start;
    gtk_text_buffer_get_iter_at_line(buffer, &start, line);
    widest = std::max(widest, line_width(view, start, spacing));
  }
  // The spare pixel gives the widest line some slack against wrapping at exactly its own width:
  // 143 is asked for as 144. Zero stays zero.
  self->natural_width = widest > 0 ? widest + 1 : 0;
  self->natural_width_valid = TRUE;
  return self->natural_width;
}

// How tall the text is at the width the view was given: each line's height where the view has
// laid it out, else the height its characters take when placed now, with the room below it.
// `final` tells whether every line had been laid out.
int content_height(GtkTextView* view, bool& final) {
  final = true;
  auto* buffer = gtk_text_view_get_buffer(view);
  int total = gtk_text_view_get_top_margin(view) + gtk_text_view_get_bottom_margin(view);
  GtkTextIter line;
  gtk_text_buffer_get_start_iter(buffer, &line);
  // The body runs before the first step, so that an empty buffer still counts its single line.
  do {
    int top = 0, height = 0;
    gtk_text_view_get_line_yrange(view, &line, &top, &height);
    // A height of 0 means the view has not laid this line out yet. Its height is then taken from
    // the position of its last character, and the caller learns that the total is not settled.
    if (height == 0) {
      final = false;
      auto last = line;
      if (!gtk_text_iter_ends_line(&last)) gtk_text_iter_forward_to_line_end(&last);
      GdkRectangle where;
      gtk_text_view_get_iter_location(view, &last, &where);
      int below = gtk_text_view_get_pixels_below_lines(view);
      g_autoptr(GSList) tags = gtk_text_iter_get_tags(&line);  // Lowest priority first.
      // Tags come in rising priority, so the last one that sets the room below overrides both the
      // view's own value and the lower tags.
      for (auto* item = tags; item != nullptr; item = item->next) {
        gboolean set = FALSE;
        g_object_get(item->data, "pixels-below-lines-set", &set, nullptr);
        if (set) g_object_get(item->data, "pixels-below-lines", &below, nullptr);
      }
      // The line reaches from its top to the bottom of its last character, plus the room below.
      // With a top at 40, a last character at 76 that is 18 high, and 6 below, the height is 76 +
      // 18 - 40 + 6 = 60.
      height = where.y + where.height - top + below;
    }
    total += height;
  } while (gtk_text_iter_forward_line(&line));
  return total;
}

void text_view_measure(GtkWidget* widget, GtkOrientation orientation, int for_size, int* minimum,
                       int* natural, int* minimum_baseline, int* natural_baseline) {
  // The parent runs first and fills in every result, baselines included; the code below then
  // overwrites only the sizes it decides itself.
  GTK_WIDGET_CLASS(ravu_text_view_parent_class)
      ->measure(widget, orientation, for_size, minimum, natural, minimum_baseline,
                natural_baseline);
  auto* self = text_view_of(widget);
  if (orientation == GTK_ORIENTATION_VERTICAL) {
    // Worked out again only for a new width or new text: the allocation follows the view as it
    // lays its lines out.
    int width = gtk_widget_get_width(widget);
    // The estimated width is remembered even when the result was not final, so repeated measuring
    // at one width does not walk the buffer again. Without a width or before mapping there is
    // nothing to place the characters against, and the stored height is reported.
    if (!self->height_final && width > 0 && width != self->estimated_width &&
        gtk_widget_get_mapped(widget)) {
      bool final = false;
      self->content_height = content_height(GTK_TEXT_VIEW(widget), final);
      self->height_final = final;
      self->estimated_width = width;
    }
    *minimum = *natural = std::max(1, self->content_height);
    return;
  }
  // Unwrapped text keeps the parent's width. Wrapped text may shrink to any width, and asks for
  // its widest line as its natural one.
  if (gtk_text_view_get_wrap_mode(GTK_TEXT_VIEW(widget)) == GTK_WRAP_NONE) return;
  *minimum = 0;
  *natural = natural_width(widget);
}

// Null when the buffer has no such tag, as with the view's default buffer before the first
// rebuild; callers check for it.
GtkTextTag* tag_named(GtkTextView* view, const char* name) {
  return gtk_text_tag_table_lookup(gtk_text_buffer_get_tag_table(gtk_text_view_get_buffer(view)),
                                   name);
}

// The stored pointer serves only as a flag: being there means yes, and its value is not read.
bool primary_mentions(GtkTextTag* mention) {
  return g_object_get_data(G_OBJECT(mention), "ravu-mention-primary") != nullptr;
}

// The shadows are added to the snapshot before the parent draws, so they lie under everything the
// text view paints.
void text_view_snapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
  auto* view = GTK_TEXT_VIEW(widget);
  if (auto* mention = tag_named(view, "mention"))
    append_mention_shadows(view, mention, primary_mentions(mention), snapshot);
  GTK_WIDGET_CLASS(ravu_text_view_parent_class)->snapshot(widget, snapshot);
}

// Behind the text: the chips of inline code and the pills of mentions, in the looks that the
// tags' styling stored on them.
void text_view_snapshot_layer(GtkTextView* view, GtkTextViewLayer layer, GtkSnapshot* snapshot) {
  // The parent's slot may be empty, so it is checked before chaining up.
  if (auto* plain = GTK_TEXT_VIEW_CLASS(ravu_text_view_parent_class)->snapshot_layer)
    plain(view, layer, snapshot);
  if (layer != GTK_TEXT_VIEW_LAYER_BELOW_TEXT) return;
  if (auto* code = tag_named(view, "inline-code")) {
    // Without a stored fill no chip is drawn, which is the case until the tag has been styled. A
    // missing height reads as 0.
    if (auto* fill = static_cast<GdkRGBA*>(g_object_get_data(G_OBJECT(code), "ravu-code-fill")))
      append_code_chips(view, code, *fill, snapshot,
                        GPOINTER_TO_INT(g_object_get_data(G_OBJECT(code), "ravu-code-height")));
  }
  if (auto* mention = tag_named(view, "mention")) {
    if (auto* fill =
            static_cast<GdkRGBA*>(g_object_get_data(G_OBJECT(mention), "ravu-mention-fill")))
      append_mention_pills(view, mention, fill, primary_mentions(mention), snapshot);
  }
}

// Several requests before the idle runs collapse into one. The resize is put off because it is
// asked for from inside size_allocate, where the current layout pass is still going on.
void queue_resize_soon(GtkWidget* widget) {
  auto* self = text_view_of(widget);
  if (self->resize_idle != 0) return;
  // Priority 100 is GLib's high idle, which runs ahead of default idles at 200. The source holds a
  // reference to the widget until it is removed, so the callback never meets a destroyed one.
  self->resize_idle = g_idle_add_full(
      100,
      [](gpointer data) -> gboolean {
        // Cleared before the resize is queued, so that the allocation which follows can schedule
        // another one.
        text_view_of(GTK_WIDGET(data))->resize_idle = 0;
        gtk_widget_queue_resize(GTK_WIDGET(data));
        return G_SOURCE_REMOVE;
      },
      g_object_ref(widget), g_object_unref);
}

// The view learns how tall its text is as it is given a width: it estimates the lines it has not
// laid out yet, and asks for that height again once the allocation is over (at once when it is
// the view's first frame), so that it never shows cut short nor grows line by line.
void text_view_allocate(GtkWidget* widget, int width, int height, int baseline) {
  auto* self = text_view_of(widget);
  auto* adjustment = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(widget));
  // Read before chaining up, since the parent's allocation may set a new page size, and the change
  // can only be seen against the old value.
  double page = adjustment != nullptr ? gtk_adjustment_get_page_size(adjustment) : 0;
  GTK_WIDGET_CLASS(ravu_text_view_parent_class)->size_allocate(widget, width, height, baseline);
  if (adjustment != nullptr && gtk_adjustment_get_page_size(adjustment) != page) {
    // The scroll value itself did not change, so the signal is emitted by hand to let its
    // listeners react to the new page size. This branch also passes by the early return, so the
    // height is worked out again.
    g_signal_emit_by_name(adjustment, "value-changed");
  } else if (self->height_final && width == self->allocated_width) {
    return;
  }
  bool final = false;
  int content = content_height(GTK_TEXT_VIEW(widget), final);
  // Both widths are recorded, so that text_view_measure does not repeat the same estimate for this
  // width.
  self->allocated_width = width;
  self->estimated_width = width;
  self->height_final = final;
  // An unchanged height asks for nothing. This ends the round of allocation, resize and new
  // allocation once the estimate has settled.
  if (content == self->content_height) return;
  self->content_height = content;
  queue_resize_soon(widget);
}

// Before its first frame, a resize that the first allocation asked for is done at once, so that
// the first frame shows the view at its height.
void text_view_map(GtkWidget* widget) {
  GTK_WIDGET_CLASS(ravu_text_view_parent_class)->map(widget);
  // A width from an earlier allocation means the view has been shown before, and the usual idle
  // resize will do.
  if (text_view_of(widget)->allocated_width >= 0) return;
  auto* clock = gtk_widget_get_frame_clock(widget);
  if (clock == nullptr) return;
  // The handler id lives on the heap because the callback captures nothing: it finds the id
  // through the widget, where it is stored below with a function that deletes it.
  auto* handler = new gulong(0);
  // Disconnected by itself at the first layout, or with the view when it goes before.
  *handler = g_signal_connect_object(
      clock, "layout", G_CALLBACK(+[](GdkFrameClock* clock, gpointer data) {
        auto* widget = GTK_WIDGET(data);
        auto* handler =
            static_cast<gulong*>(g_object_get_data(G_OBJECT(widget), "ravu-first-layout"));
        // Disconnecting comes before the data is cleared, since clearing it deletes the id.
        if (handler != nullptr) g_signal_handler_disconnect(clock, *handler);
        g_object_set_data(G_OBJECT(widget), "ravu-first-layout", nullptr);
        auto* self = text_view_of(widget);
        // A pending idle means the first allocation found another height. It is dropped, together
        // with the widget reference it held, and the resize is queued right here in the layout
        // phase.
        if (self->resize_idle != 0) {
          g_source_remove(self->resize_idle);
          self->resize_idle = 0;
          gtk_widget_queue_resize(widget);
        }
      }),
      widget, G_CONNECT_AFTER);
  g_object_set_data_full(G_OBJECT(widget), "ravu-first-layout", handler,
                         [](gpointer data) { delete static_cast<gulong*>(data); });
}

// Another root can bring other font settings, so sizes measured before count for nothing. The
// stored height stays as it is until the next measurement.
void text_view_root(GtkWidget* widget) {
  GTK_WIDGET_CLASS(ravu_text_view_parent_class)->root(widget);
  text_view_of(widget)->natural_width_valid = FALSE;
  text_view_of(widget)->height_final = FALSE;
  text_view_of(widget)->estimated_width = -1;
}

// The text or its looks changed: the widest line is measured again.
void forget_natural_width(GtkTextView* view) {
  text_view_of(GTK_WIDGET(view))->natural_width_valid = FALSE;
  text_view_of(GTK_WIDGET(view))->height_final = FALSE;
  text_view_of(GTK_WIDGET(view))->estimated_width = -1;
  gtk_widget_queue_resize(GTK_WIDGET(view));
}

}  // namespace
}  // namespace ravu::native::kinds

extern "C" {

static void ravu_text_view_init(RavuTextView* self) {
  self->natural_width = 0;
  self->natural_width_valid = FALSE;
  self->resize_idle = 0;
  // One pixel, the same floor that text_view_measure keeps, until the text has been measured.
  self->content_height = 1;
  self->allocated_width = -1;
  self->estimated_width = -1;
  self->height_final = FALSE;
}

// Every override chains up to the parent. There is no dispose handler for the idle source, as its
// reference keeps the widget alive until it has run or been removed.
static void ravu_text_view_class_init(RavuTextViewClass* type) {
  auto* widget = GTK_WIDGET_CLASS(type);
  widget->measure = ravu::native::kinds::text_view_measure;
  widget->root = ravu::native::kinds::text_view_root;
  widget->size_allocate = ravu::native::kinds::text_view_allocate;
  widget->map = ravu::native::kinds::text_view_map;
  widget->snapshot = ravu::native::kinds::text_view_snapshot;
  GTK_TEXT_VIEW_CLASS(type)->snapshot_layer = ravu::native::kinds::text_view_snapshot_layer;
}

}  // extern "C"

// Read-only formatted text in a text view: "rich-text" shows Markdown, "code-view" source code
// with syntax colours or a unified diff with a gutter of line numbers. The rich-text renderer
// makes the document (plain text, styled spans and line records); this file turns it into a
// buffer with tags, lays lists and blank lines out, reports links and draws the gutter.
namespace ravu::native::kinds {
namespace {

using nodes::get_bool;
using nodes::get_string;
using nodes::Node;
namespace json = platform::json;

// What a view last parsed and how it was last styled, so that an update with the same inputs
// neither parses nor restyles.
struct ParseInputs {
  std::string language;
  std::string mentions;
  bool diff = false;
  bool preserve = false;
  bool lenient = false;
  // Compares every field, so a new parser option added to this struct takes part in the decision
  // to rebuild. The source text is kept apart, in the node's kind_text.
  bool operator==(const ParseInputs&) const = default;
};

struct RichTextState : nodes::KindState {
  GtkTextView* view = nullptr;  // Owned by the node's widgets.
  json::Array lines;            // The code view's line records, for the gutter.
  ParseInputs parsed;
  // False after a rebuild, which forces the next styling pass even when role, card and restyle
  // count are all unchanged.
  bool styled = false;
  // The value of nodes::restyles() at the last styling; a different count means the looks have to
  // be worked out again.
  std::uint32_t restyle_count = 0;
  std::string style_role;
  bool card_primary = false;
  bool link_hover = false;
  gtk::Ref<GtkWidget> gutter;
  gtk::Ref<GtkGesture> click;
  gtk::Ref<GtkEventController> keys, motion;
  // Declared after the controllers they listen to, so they are destroyed before the references to
  // those controllers are let go.
  gtk::Connection released, key_pressed, entered, moved, left;
};

bool is_code_view(const Node& node) { return node.kind_name == "code-view"; }

// The tags of every buffer, in creation order: a later tag wins over an earlier one.
constexpr std::array<std::string_view, 14> kSyntaxAndDiffTags{
    "syntax.comment", "syntax.keyword",  "syntax.string",   "syntax.number",      "syntax.constant",
    "syntax.type",    "syntax.function", "syntax.operator", "syntax.punctuation", "syntax.variable",
    "syntax.text",    "diff.add",        "diff.remove",     "diff.hunk"};

// The order decides: diff comes before the plain code view, and the two Markdown options combine,
// so both together give "rich-text-lines-lenient" while lenient alone gives "rich-text-lenient".
std::string parser_kind(const Node& node, const ParseInputs& inputs) {
  if (inputs.diff) return "diff";
  if (is_code_view(node)) return "code-view";
  if (inputs.preserve && inputs.lenient) return "rich-text-lines-lenient";
  if (inputs.preserve) return "rich-text-lines";
  if (inputs.lenient) return "rich-text-lenient";
  return "rich-text";
}

// Joins the names into one string with a newline after each: ["ops", "dev"] becomes "ops\ndev\n".
// Entries that are not strings are skipped. The string goes to the parser and is also what later
// updates compare.
std::string mentions_text(const Node& node) {
  std::string out;
  if (const auto* mentions = nodes::member(node.props, "mentions");
      mentions && mentions->is_array()) {
    for (const auto& name : mentions->as_array()) {
      if (name.is_string()) out += std::format("{}\n", std::string_view(name.as_string()));
    }
  }
  return out;
}

void warn(const Node& node, std::string_view message) {
  g_warning("Ravu %s: %.*s", node.kind_name.c_str(), static_cast<int>(message.size()),
            message.data());
}

// The document of the source, or an empty object when it could not be made.
json::Object parse_document(const Node& node, std::string_view source, const ParseInputs& inputs) {
  // The parser returns a C string that must go back through ravu_ui_text_free, so the pointer
  // carries that as its deleter and frees it on every return path.
  std::unique_ptr<char, decltype(&ravu_ui_text_free)> text(
      ravu_ui_text_parse(parser_kind(node, inputs).c_str(), std::string(source).c_str(),
                         inputs.language.c_str(), inputs.mentions.c_str()),
      &ravu_ui_text_free);
  auto parsed = text ? json::parse_keeping_first(text.get()) : Result<json::Value>(fail("no text"));
  // A null result, bad JSON and JSON that is not an object all end the same way: one warning and
  // an empty document, for which rebuild shows the source as it stands.
  if (!parsed || !parsed->is_object()) {
    warn(node, "could not parse text document");
    return {};
  }
  auto document = std::move(parsed->as_object());
  // An error or diagnostics inside a valid document are only logged; the document is still used.
  if (auto error = get_string(document, "error")) warn(node, *error);
  if (const auto* diagnostics = nodes::member(document, "diagnostics");
      diagnostics && diagnostics->is_array()) {
    for (const auto& item : diagnostics->as_array()) {
      if (item.is_string()) warn(node, item.as_string());
    }
  }
  return document;
}

// The scale that brings a level 3 heading to the size of the "title" role, whatever role the text
// has: a title of 18 over text of 15 gives 1.2. An unknown own size falls back to body, and if a
// size is still missing the ratio is 15/14.
double heading3_scale(const Node& node) {
  double title = style::role_size("title");
  double own = style::role_size(get_string(node.props, "style").value_or("body"));
  if (own <= 0) own = style::role_size("body");
  return title > 0 && own > 0 ? title / own : 15.0 / 14.0;
}

// Creation order is priority order in GTK, so moving a line here changes which look wins where
// ranges overlap. Tags made without properties get theirs later, in restyle_tags.
void create_tags(const Node& node, GtkTextBuffer* buffer) {
  gtk_text_buffer_create_tag(buffer, "code", nullptr);
  gtk_text_buffer_create_tag(buffer, "strong", "weight", 700, nullptr);
  gtk_text_buffer_create_tag(buffer, "emphasis", "style", PANGO_STYLE_ITALIC, nullptr);
  gtk_text_buffer_create_tag(buffer, "strike", "strikethrough", TRUE, nullptr);
  gtk_text_buffer_create_tag(buffer, "mention", "weight", 600, nullptr);
  create_mention_room_tags(buffer);
  gtk_text_buffer_create_tag(buffer, "quote", "left-margin", 16, "right-margin", 8, nullptr);
  gtk_text_buffer_create_tag(buffer, "table-head", "weight", 700, nullptr);
  // Relative to the text's own size: with text of 14, levels 1 and 2 come out at 17.5 and 16.
  // Levels 4 to 6 keep the text size and stand out by weight and the room above.
  const double scales[] = {1.25, 8.0 / 7.0, heading3_scale(node), 1.0, 1.0, 1.0};
  for (int level = 1; level <= 6; ++level) {
    gtk_text_buffer_create_tag(buffer, std::format("heading{}", level).c_str(), "weight", 600,
                               "pixels-above-lines", 8, "scale", scales[level - 1], nullptr);
  }
  gtk_text_buffer_create_tag(buffer, "inline-code", nullptr);
  for (auto name : kSyntaxAndDiffTags)
    gtk_text_buffer_create_tag(buffer, std::string(name).c_str(), nullptr);
}

// Offsets count characters, not bytes. The clamp keeps negative values from reaching GTK, where -1
// would mean the end of the buffer; offsets past the text land at its end.
GtkTextIter iter_at(GtkTextBuffer* buffer, std::int64_t offset) {
  GtkTextIter iter;
  gtk_text_buffer_get_iter_at_offset(
      buffer, &iter, static_cast<int>(std::clamp<std::int64_t>(offset, 0, INT32_MAX)));
  return iter;
}

void apply_range(GtkTextBuffer* buffer, GtkTextTag* tag, std::int64_t start, std::int64_t end) {
  auto from = iter_at(buffer, start);
  auto to = iter_at(buffer, end);
  gtk_text_buffer_apply_tag(buffer, tag, &from, &to);
}

// The strings are views into the parsed document, so a span must not outlive the JSON it was read
// from.
struct Span {
  std::string_view style;
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::optional<std::string_view> value;
};

// An item without a style is dropped. A missing start or end reads as 0, so a span with neither
// covers nothing.
std::optional<Span> span_of(const json::Value& item) {
  if (!item.is_object()) return std::nullopt;
  const auto& object = item.as_object();
  auto style = get_string(object, "style");
  if (!style) return std::nullopt;
  return Span{.style = *style,
              .start = static_cast<std::int64_t>(nodes::get_number(object, "start", 0)),
              .end = static_cast<std::int64_t>(nodes::get_number(object, "end", 0)),
              .value = get_string(object, "value")};
}

// A list item hangs from its marker: the list tag runs to the end of the item's line and holds
// the two tags whose letter spacing lines the marker and its indentation up.
void hang_item(GtkTextBuffer* buffer, const Span& span, unsigned number, bool followed) {
  auto start = iter_at(buffer, span.start);
  auto end = iter_at(buffer, span.end);
  // The marker is the text between the span's ends, with its leading blanks. A copy is stored on
  // the list tag, so styling can measure it without looking up the range again.
  g_autofree char* marker = gtk_text_buffer_get_slice(buffer, &start, &end, TRUE);
  auto line_end = start;
  if (!gtk_text_iter_ends_line(&line_end)) gtk_text_iter_forward_to_line_end(&line_end);
  auto* list = gtk_text_buffer_create_tag(buffer, std::format("list-{}", number).c_str(), nullptr);
  g_object_set_data_full(G_OBJECT(list), "ravu-list-marker", g_strdup(marker), g_free);
  gtk_text_buffer_apply_tag(buffer, list, &start, &line_end);
  std::string_view text(marker);
  // A marker of blanks only makes the search return npos, and the minimum turns that into its full
  // length.
  auto blanks = static_cast<std::int64_t>(std::min(text.find_first_not_of(' '), text.size()));
  auto* lead = gtk_text_buffer_create_tag(buffer, nullptr, nullptr);
  auto* room = gtk_text_buffer_create_tag(buffer, nullptr, nullptr);
  // For a marker "  - " at offsets 10 to 14, the lead tag covers the two blanks at 10 to 12 and
  // the room tag the last character, 13 to 14.
  apply_range(buffer, lead, span.start, span.start + blanks);
  apply_range(buffer, room, span.end - 1, span.end);
  // Plain pointers without ownership: the buffer's tag table owns all three tags and keeps them
  // for as long as it lives.
  g_object_set_data(G_OBJECT(list), "ravu-list-lead", lead);
  g_object_set_data(G_OBJECT(list), "ravu-list-room", room);
  if (followed) g_object_set_data(G_OBJECT(list), "ravu-list-followed", GINT_TO_POINTER(1));
}

void apply_spans(GtkTextBuffer* buffer, const json::Array& spans) {
  unsigned links = 0, tables = 0, markers = 0;
  auto* table_of_tags = gtk_text_buffer_get_tag_table(buffer);
  for (std::size_t i = 0; i < spans.size(); ++i) {
    auto span = span_of(spans[i]);
    if (!span) continue;
    if (span->style == "link") {
      // Each link gets a tag of its own, as the address is stored on the tag and url_at reads it
      // from there. The counter keeps names unique, which the tag table requires.
      auto* tag =
          gtk_text_buffer_create_tag(buffer, std::format("link-{}", links++).c_str(), nullptr);
      if (span->value)
        g_object_set_data_full(G_OBJECT(tag), "ravu-url",
                               g_strndup(span->value->data(), span->value->size()), g_free);
      apply_range(buffer, tag, span->start, span->end);
    } else if (span->style == "table") {
      auto* tag =
          gtk_text_buffer_create_tag(buffer, std::format("table-{}", tables++).c_str(), nullptr);
      // The lowest priority, so that whatever is tagged inside the cells, such as the table head
      // or strong text, wins over the table's own looks.
      gtk_text_tag_set_priority(tag, 0);
      auto* range = g_new(std::int32_t, 2);
      range[0] = static_cast<std::int32_t>(span->start);
      range[1] = static_cast<std::int32_t>(span->end);
      g_object_set_data_full(G_OBJECT(tag), "ravu-table-range", range, g_free);
      auto value = span->value.value_or("");
      g_object_set_data_full(G_OBJECT(tag), "ravu-table-alignments",
                             g_strndup(value.data(), value.size()), g_free);
      apply_range(buffer, tag, span->start, span->end);
    } else if (span->style == "list-marker") {
      auto line_end = iter_at(buffer, span->start);
      if (!gtk_text_iter_ends_line(&line_end)) gtk_text_iter_forward_to_line_end(&line_end);
      // One past the line's end is where the next line starts. If this line ends at 20, the item
      // counts as followed only when some later list marker starts exactly at 21.
      auto next_line = gtk_text_iter_get_offset(&line_end) + 1;
      bool followed = false;
      for (std::size_t j = i + 1; j < spans.size() && !followed; ++j) {
        auto later = span_of(spans[j]);
        followed = later && later->style == "list-marker" && later->start == next_line;
      }
      hang_item(buffer, *span, markers++, followed);
    } else if (span->style == "code" && span->value == "inline") {
      // Only code with the value "inline" gets the chip tag. Any other code span falls through to
      // the lookup by name below and takes the "code" tag; styles without a tag of their name are
      // ignored.
      apply_range(buffer, gtk_text_tag_table_lookup(table_of_tags, "inline-code"), span->start,
                  span->end);
    } else if (auto* tag =
                   gtk_text_tag_table_lookup(table_of_tags, std::string(span->style).c_str())) {
      apply_range(buffer, tag, span->start, span->end);
    }
  }
}

// True only when a heading tag begins exactly at the given position, so the caller has to pass the
// start of a line.
bool starts_with_heading(GtkTextIter line, GtkTextTagTable* table) {
  for (int level = 1; level <= 6; ++level) {
    auto* tag = gtk_text_tag_table_lookup(table, std::format("heading{}", level).c_str());
    if (tag != nullptr && gtk_text_iter_starts_tag(&line, tag)) return true;
  }
  return false;
}

// Empty lines between blocks are made shorter, and shorter still after a heading.
void mark_blank_lines(GtkTextBuffer* buffer) {
  auto* blank = gtk_text_buffer_create_tag(buffer, "ravu-blank-line", nullptr);
  // A font of one point nearly closes the line, so the gap after a heading is mostly the 6 pixels
  // below it.
  auto* after_heading =
      gtk_text_buffer_create_tag(buffer, "ravu-blank-after-heading", "size", PANGO_SCALE,
                                 "line-height", 1.0f, "pixels-below-lines", 6, nullptr);
  auto* table = gtk_text_buffer_get_tag_table(buffer);
  auto* code = gtk_text_tag_table_lookup(table, "code");
  int count = gtk_text_buffer_get_line_count(buffer);
  // Starts at the second line, because each blank line is judged by the line before it.
  for (int line = 1; line < count; ++line) {
    GtkTextIter start;
    gtk_text_buffer_get_iter_at_line(buffer, &start, line);
    // Lines with text are passed over, and so is an empty last line, which has no newline
    // character to put a tag on.
    if (!gtk_text_iter_ends_line(&start) || gtk_text_iter_is_end(&start)) continue;
    // Blank lines inside a code block are part of the code and keep their full height.
    if (gtk_text_iter_has_tag(&start, code)) continue;
    GtkTextIter previous;
    gtk_text_buffer_get_iter_at_line(buffer, &previous, line - 1);
    auto end = start;
    // An empty line holds just its line break, so the tag is laid over that one character.
    gtk_text_iter_forward_char(&end);
    gtk_text_buffer_apply_tag(buffer, starts_with_heading(previous, table) ? after_heading : blank,
                              &start, &end);
  }
}

// The URL of the first link at the buffer position, if any.
std::optional<std::string> url_at(GtkTextIter iter) {
  g_autoptr(GSList) tags = gtk_text_iter_get_tags(&iter);
  for (auto* item = tags; item != nullptr; item = item->next) {
    if (auto* url = static_cast<const char*>(g_object_get_data(G_OBJECT(item->data), "ravu-url")))
      return std::string(url);
  }
  return std::nullopt;
}

std::optional<std::string> url_under(GtkTextView* view, double x, double y) {
  int bx = 0, by = 0;
  gtk_text_view_window_to_buffer_coords(view, GTK_TEXT_WINDOW_WIDGET, static_cast<int>(x),
                                        static_cast<int>(y), &bx, &by);
  GtkTextIter iter;
  // Fails where there is no text under the point, so the empty space beside a short line does not
  // act as a link.
  if (!gtk_text_view_get_iter_at_location(view, &iter, bx, by)) return std::nullopt;
  return url_at(iter);
}

void set_cursor(RichTextState& state, bool hover) {
  const char* wanted = hover ? "pointer" : "text";
  auto* current = gtk_widget_get_cursor(GTK_WIDGET(state.view));
  const char* name = current == nullptr ? nullptr : gdk_cursor_get_name(current);
  // The remembered flag alone is not enough, since the widget's cursor may have been set by
  // something else; its actual name is checked too before the call is skipped.
  if (state.link_hover == hover && name != nullptr && std::string_view(name) == wanted) return;
  state.link_hover = hover;
  gtk_widget_set_cursor_from_name(GTK_WIDGET(state.view), wanted);
}

void draw_gutter(GtkDrawingArea*, cairo_t* cairo, int width, int, Node& node) {
  auto& state = node.state_as<RichTextState>();
  auto* view = state.view;
  auto* buffer = gtk_text_view_get_buffer(view);
  bool diff = state.parsed.diff;
  auto numbers = text_color(node, "diff.gutter");
  auto layout =
      gtk::Ref<PangoLayout>::adopt(gtk_widget_create_pango_layout(GTK_WIDGET(view), nullptr));
  auto number_text = [](const json::Object& line, std::string_view key) {
    auto number =
        nodes::member(line, key) ? nodes::number_of(*nodes::member(line, key)) : std::nullopt;
    return number ? std::format("{:.0f}", *number) : std::string();
  };
  // Right-aligned: the text starts at the right edge less its own width. In a diff gutter 80 wide,
  // old numbers end at 32 and new ones at 72, with 8 pixels of space after each.
  auto draw_right = [&](const std::string& text, double right, int y) {
    if (text.empty()) return;
    pango_layout_set_text(layout.get(), text.c_str(), -1);
    int text_width = 0;
    pango_layout_get_pixel_size(layout.get(), &text_width, nullptr);
    cairo_move_to(cairo, right - text_width, y);
    pango_cairo_show_layout(cairo, layout.get());
  };
  for (const auto& item : state.lines) {
    if (!item.is_object()) continue;
    const auto& line = item.as_object();
    // Each record names its line by character offset, which is resolved at every draw, so the
    // numbers follow the current layout.
    auto start = iter_at(buffer, static_cast<std::int64_t>(nodes::get_number(line, "start", 0)));
    int top = 0, height = 0;
    gtk_text_view_get_line_yrange(view, &start, &top, &height);
    int x = 0, y = 0;
    // Turns the line's top from buffer into gutter coordinates, so the numbers move with the text
    // when it scrolls.
    gtk_text_view_buffer_to_window_coords(view, GTK_TEXT_WINDOW_LEFT, 0, top, &x, &y);
    auto kind = get_string(line, "kind").value_or("");
    // The band is filled before the numbers are drawn, which would otherwise be covered by it.
    if (kind == "add" || kind == "remove" || kind == "hunk") {
      auto fill = text_color(node, std::format("diff.{}.background", kind));
      gdk_cairo_set_source_rgba(cairo, &fill);
      cairo_rectangle(cairo, 0, y, width, height);
      cairo_fill(cairo);
    }
    gdk_cairo_set_source_rgba(cairo, &numbers);
    // A line without an "old" number, such as an added one, gives an empty text, and draw_right
    // leaves that column blank.
    if (diff) draw_right(number_text(line, "old"), width / 2.0 - 8, y);
    draw_right(number_text(line, "new"), width - 8, y);
  }
}

void size_gutter(Node& node, RichTextState& state) {
  double widest = 1;
  for (const auto& item : state.lines) {
    if (!item.is_object()) continue;
    for (auto key : {"old", "new"}) {
      if (const auto* value = nodes::member(item.as_object(), key))
        widest = std::max(widest, nodes::number_of(*value).value_or(0));
    }
  }
  // Measures a sample made of the largest number, for example "120 120  " in a diff, in the view's
  // own font. The trailing blanks leave room at the edge, and `widest` starts at 1 so the gutter
  // has at least one digit's width.
  auto sample = state.parsed.diff ? std::format("{:.0f} {:.0f}  ", widest, widest)
                                  : std::format("{:.0f}  ", widest);
  auto layout = gtk::Ref<PangoLayout>::adopt(
      gtk_widget_create_pango_layout(GTK_WIDGET(state.view), sample.c_str()));
  int width = 0;
  pango_layout_get_pixel_size(layout.get(), &width, nullptr);
  gtk_drawing_area_set_content_width(GTK_DRAWING_AREA(state.gutter.get()), width);
  gtk_widget_queue_draw(state.gutter.get());
  (void)node;
}

bool rich_text_create(Node& node) {
  auto& state = node.state_as<RichTextState>();
  auto* widget = GTK_WIDGET(g_object_new(ravu_text_view_get_type(), nullptr));
  state.view = GTK_TEXT_VIEW(widget);
  gtk_text_view_set_editable(state.view, false);
  gtk_text_view_set_accepts_tab(state.view, false);
  gtk_widget_set_focusable(widget, true);
  gtk_widget_set_vexpand(widget, false);
  gtk_widget_set_overflow(widget, GTK_OVERFLOW_VISIBLE);
  gtk_widget_add_css_class(widget, "ravu-rich-text");
  GtkWidget* shown = widget;
  if (is_code_view(node)) {
    gtk_text_view_set_wrap_mode(state.view, GTK_WRAP_NONE);
    // natural_width reads this flag to choose between the letter spacing of "mono-small" and that
    // of "body".
    gtk_text_view_set_monospace(state.view, true);
    auto* scroller = gtk_scrolled_window_new();
    // Only sideways scrolling: the vertical policy is never, and the natural height is passed on,
    // so code is shown at its full height.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_NEVER);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), true);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), widget);
    state.gutter = gtk::Ref<GtkWidget>::share(gtk_drawing_area_new());
    gtk_drawing_area_set_draw_func(
        GTK_DRAWING_AREA(state.gutter.get()),
        [](GtkDrawingArea* area, cairo_t* cairo, int width, int height, gpointer data) {
          // The node is handed over as a bare pointer, which is why rich_text_destroy has to take
          // the draw function away again.
          draw_gutter(area, cairo, width, height, *static_cast<Node*>(data));
        },
        &node, nullptr);
    gtk_text_view_set_gutter(state.view, GTK_TEXT_WINDOW_LEFT, state.gutter.get());
    shown = scroller;
  } else {
    gtk_text_view_set_wrap_mode(state.view, GTK_WRAP_WORD_CHAR);
  }
  // `inner` is the text view itself, while `outer` is built around `shown`, which for code is the
  // scroller. Visibility is set on `outer`.
  node.inner = gtk::Ref<GtkWidget>::share(widget);
  node.outer = gtk::Ref<GtkWidget>::share(nodes::wrap_control(node, shown));

  state.click = gtk::Ref<GtkGesture>::share(gtk_gesture_click_new());
  gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(state.click.get()));
  auto record = nodes::EventRecord::of(node);
  state.released = gtk::Connection::connect(
      state.click.get(), "released",
      [&node, record](GtkGestureClick* gesture, int presses, double x, double y) {
        auto& self = node.state_as<RichTextState>();
        // Only a single click that leaves no selection follows a link, so dragging over a link or
        // double-clicking a word still selects text.
        if (presses != 1) return;
        auto url = url_under(self.view, x, y);
        if (!url || gtk_text_buffer_get_has_selection(gtk_text_view_get_buffer(self.view))) return;
        if (!nodes::emits(node, "link")) return;
        // Claimed only once the click is sure to be a link that the node listens to; in all other
        // cases the remaining gestures still get it.
        gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
        nodes::emit(record, "link", nodes::quoted_json(*url));
      },
      true);
  state.keys = gtk::Ref<GtkEventController>::share(gtk_event_controller_key_new());
  // The capture phase sees Return before the text view's own key handling does.
  gtk_event_controller_set_propagation_phase(state.keys.get(), GTK_PHASE_CAPTURE);
  gtk_widget_add_controller(widget, state.keys.get());
  state.key_pressed = gtk::Connection::connect(
      state.keys.get(), "key-pressed",
      [&node, record](GtkEventControllerKey*, guint key, guint,
                      GdkModifierType modifiers) -> gboolean {
        if ((modifiers & (GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK)) != 0) return false;
        if (key != GDK_KEY_Return && key != GDK_KEY_KP_Enter) return false;
        auto& self = node.state_as<RichTextState>();
        auto* buffer = gtk_text_view_get_buffer(self.view);
        GtkTextIter cursor;
        gtk_text_buffer_get_iter_at_mark(buffer, &cursor, gtk_text_buffer_get_insert(buffer));
        auto url = url_at(cursor);
        if (!url) return false;
        // The key counts as handled whenever the cursor is on a link, even if the node does not
        // listen for "link".
        if (nodes::emits(node, "link")) nodes::emit(record, "link", nodes::quoted_json(*url));
        return true;
      });
  state.motion = gtk::Ref<GtkEventController>::share(gtk_event_controller_motion_new());
  gtk_widget_add_controller(widget, state.motion.get());
  auto hover = [&node](GtkEventControllerMotion*, double x, double y) {
    auto& self = node.state_as<RichTextState>();
    // The pointer cursor appears only where a click would do something: over a link, and with a
    // listener for it.
    set_cursor(self, nodes::emits(node, "link") && url_under(self.view, x, y).has_value());
  };
  state.entered = gtk::Connection::connect(state.motion.get(), "enter", hover);
  state.moved = gtk::Connection::connect(state.motion.get(), "motion", hover);
  state.left = gtk::Connection::connect(
      state.motion.get(), "leave",
      [&node](GtkEventControllerMotion*) { set_cursor(node.state_as<RichTextState>(), false); });
  return true;
}

// Builds a new buffer from the source's document.
void rebuild(Node& node, RichTextState& state, const std::string& source,
             const ParseInputs& inputs) {
  auto document = parse_document(node, source, inputs);
  // Stored even when parsing failed, as is the source below, so a bad text is not parsed again at
  // every update.
  state.parsed = inputs;
  // Without a document text the raw source is shown, unformatted.
  auto text = get_string(document, "text").value_or(source);
  auto buffer = gtk::Ref<GtkTextBuffer>::adopt(gtk_text_buffer_new(nullptr));
  gtk_text_buffer_set_text(buffer.get(), text.data(), static_cast<int>(text.size()));
  create_tags(node, buffer.get());
  if (const auto* spans = nodes::member(document, "spans"); spans && spans->is_array())
    apply_spans(buffer.get(), spans->as_array());
  // Comes after the spans, because the room is reserved around the ranges that the mention tag
  // covers by then.
  reserve_mention_room(buffer.get(), gtk_text_tag_table_lookup(
                                         gtk_text_buffer_get_tag_table(buffer.get()), "mention"));
  if (!is_code_view(node)) mark_blank_lines(buffer.get());
  // The view gets the buffer only when text and tags are complete, so it does not lay out
  // half-made content. It takes its own reference; the local one ends with this function.
  gtk_text_view_set_buffer(state.view, buffer.get());
  forget_natural_width(state.view);
  // The text under a resting pointer is now another one, so the link cursor is dropped until the
  // pointer moves again.
  if (state.link_hover) set_cursor(state, false);
  state.lines.clear();
  if (const auto* lines = nodes::member(document, "lines");
      is_code_view(node) && lines && lines->is_array())
    state.lines = lines->as_array();
  state.styled = false;
  node.kind_text = source;
  // New content starts at its left edge, rather than at the sideways scroll position of the old
  // one.
  if (auto* adjustment = gtk_scrollable_get_hadjustment(GTK_SCROLLABLE(state.view)))
    gtk_adjustment_set_value(adjustment, 0);
}

void restyle_tags(Node& node, RichTextState& state) {
  auto* table = gtk_text_buffer_get_tag_table(gtk_text_view_get_buffer(state.view));
  // The foreach passes a single pointer, so node and view travel together in a local struct, which
  // lives long enough as the call finishes before this function returns.
  struct Walk {
    Node* node;
    GtkTextView* view;
  } walk{&node, state.view};
  gtk_text_tag_table_foreach(
      table,
      [](GtkTextTag* tag, gpointer data) {
        auto* self = static_cast<Walk*>(data);
        style_text_tag(*self->node, self->view, tag);
      },
      &walk);
}

void rich_text_update(Node& node) {
  auto& state = node.state_as<RichTextState>();
  std::string source(get_string(node.props, is_code_view(node) ? "text" : "markdown").value_or(""));
  ParseInputs inputs{.language = std::string(get_string(node.props, "language").value_or("")),
                     .mentions = mentions_text(node),
                     .diff = is_code_view(node) && style::prop_is(node.props, "mode", "diff"),
                     .preserve = get_bool(node.props, "preserve-line-breaks", false),
                     .lenient = get_bool(node.props, "lenient-lists", false)};
  // The cheap comparison that spares parsing. A rebuild clears `styled`, so the check further down
  // then restyles as well.
  if (node.kind_text != source || inputs != state.parsed) rebuild(node, state, source, inputs);
  std::string_view fallback = is_code_view(node) ? "mono-small" : "body";
  nodes::apply_style(node, fallback);
  std::string role(get_string(node.props, "style").value_or(fallback));
  bool primary = in_primary_card(node);
  // Any one of these is enough: new tags, a global restyle, another text role, or a move into or
  // out of a primary card. The new looks can change widths and heights, hence the forgotten sizes.
  if (!state.styled || state.restyle_count != nodes::restyles() || state.style_role != role ||
      state.card_primary != primary) {
    restyle_tags(node, state);
    forget_natural_width(state.view);
    state.styled = true;
    state.restyle_count = nodes::restyles();
    state.style_role = role;
    state.card_primary = primary;
  }
  // Runs after styling, since the gutter is measured in the view's font and that may just have
  // changed.
  if (is_code_view(node)) size_gutter(node, state);
  // An empty source hides the whole control, so it takes no place in its box.
  gtk_widget_set_visible(node.outer.get(), !source.empty());
}

// The drawing area can outlive the node while something else still holds it, and its draw function
// points at the node. Only code views have a gutter, so for rich text there is nothing to do.
void rich_text_destroy(Node& node) {
  auto* state = node.state_if<RichTextState>();
  if (state == nullptr || !state->gutter) return;
  gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(state->gutter.get()), nullptr, nullptr, nullptr);
}

}  // namespace

const Kind rich_text_kind{.name = "rich-text",
                          .role = "document",
                          .name_prop = "markdown",
                          .create = rich_text_create,
                          .update = rich_text_update,
                          .destroy = rich_text_destroy};
// Shares all its callbacks with the rich-text kind. They tell the two apart by this name through
// is_code_view, so the two strings have to stay the same.
const Kind code_view_kind{.name = "code-view",
                          .role = "document",
                          .name_prop = "text",
                          .create = rich_text_create,
                          .update = rich_text_update,
                          .destroy = rich_text_destroy};

}  // namespace ravu::native::kinds
