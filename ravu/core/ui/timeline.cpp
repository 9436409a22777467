/*
 * Reads a timeline's marks and labels from JSON props and computes how they are laid out,
 * animated, hit and focused. Positions stay fractions of the axis until `Axis::x_of` turns them
 * into widget coordinates, so one set serves widgets of different widths. Transitions pair old and
 * new marks by key: `progress` measures time, `drawn` blends a single frame, and `bake` writes the
 * blended state into the set itself, which can then be the start of another transition. The key
 * indexes hold positions in the vectors, so adding, removing or reordering elements after `read`
 * makes them stale.
 */
#include "ravu/core/ui/timeline.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace ravu::ui::timeline {
namespace {

namespace json = platform::json;

const json::Value* member_of(const json::Object& object, std::string_view name) {
  return object.if_contains(name);
}

// An empty string counts as absent, so later code can test the optional alone, as `has_text` and
// `hit` do.
std::optional<std::string> text_of(const json::Object& object, std::string_view name) {
  const auto* value = member_of(object, name);
  if (value == nullptr || !value->is_string() || value->as_string().empty()) return std::nullopt;
  return std::string(value->as_string());
}

// A JSON number may be held in three ways, so 1 and 1.0 are both accepted; anything else gives the
// fallback.
double number_of(const json::Object& object, std::string_view name, double fallback) {
  const auto* value = member_of(object, name);
  if (value == nullptr) return fallback;
  if (value->is_double()) return value->as_double();
  if (value->is_int64()) return static_cast<double>(value->as_int64());
  if (value->is_uint64()) return static_cast<double>(value->as_uint64());
  return fallback;
}

bool flag_of(const json::Object& object, std::string_view name) {
  const auto* value = member_of(object, name);
  return value != nullptr && value->is_bool() && value->as_bool();
}

// The empty object is static because a reference to it is returned. An element that is not an
// object thus becomes a mark or label with default values instead of being dropped, and the
// positions of the others stay the same.
const json::Object& object_or_empty(const json::Value& value) {
  static const json::Object empty;
  return value.is_object() ? value.as_object() : empty;
}

const json::Array* array_of(const json::Object& props, std::string_view name) {
  const auto* value = member_of(props, name);
  return value != nullptr && value->is_array() ? &value->as_array() : nullptr;
}

// Only `at`, `width`, `height` and `opacity` are limited; `drop` and `lift` may be negative. A
// mark without a key gets the empty key, which it shares with other such marks.
Mark read_mark(const json::Object& object) {
  Mark mark;
  mark.key = text_of(object, "key").value_or("");
  mark.picture = text_of(object, "picture");
  mark.name = text_of(object, "name");
  mark.note = text_of(object, "note");
  mark.tip = text_of(object, "tip");
  mark.tip_note = text_of(object, "tip-note");
  mark.tone = text_of(object, "tone");
  mark.name_tone = text_of(object, "name-tone");
  mark.note_tone = text_of(object, "note-tone");
  mark.at = std::clamp(number_of(object, "at", 0), 0.0, 1.0);
  mark.width = std::max(0.0, number_of(object, "width", 5));
  mark.height = std::max(0.0, number_of(object, "height", 0));
  mark.drop = number_of(object, "drop", 0);
  mark.opacity = std::clamp(number_of(object, "opacity", 1), 0.0, 1.0);
  mark.lift = number_of(object, "lift", 0);
  mark.glow = flag_of(object, "glow");
  mark.pressable = flag_of(object, "pressable");
  mark.yields = flag_of(object, "yields");
  mark.pulse = flag_of(object, "pulse");
  return mark;
}

Label read_label(const json::Object& object) {
  Label label;
  label.key = text_of(object, "key").value_or("");
  label.text = text_of(object, "text").value_or("");
  label.at = std::clamp(number_of(object, "at", 0), 0.0, 1.0);
  label.anchor = std::clamp(number_of(object, "anchor", 0.5), 0.0, 1.0);
  label.lit = flag_of(object, "lit");
  label.tick = flag_of(object, "tick");
  return label;
}

// Does not clamp t, so an eased progress outside 0 to 1 overshoots the ends.
double mix(double from, double to, double t) { return from + (to - from) * t; }

}  // namespace

// The fields are listed by hand: a new one that affects the look must be added here, or
// `same_data` will miss a change in it. Numbers are compared exactly.
bool Mark::same_look(const Mark& other) const {
  return key == other.key && at == other.at && width == other.width && height == other.height &&
         drop == other.drop && opacity == other.opacity && lift == other.lift &&
         picture == other.picture && name == other.name && note == other.note &&
         tone == other.tone && tip == other.tip && tip_note == other.tip_note &&
         name_tone == other.name_tone && note_tone == other.note_tone && glow == other.glow &&
         pressable == other.pressable && yields == other.yields;
}

// The pointer leads into `marks` and is valid only until that vector changes.
const Mark* Set::mark(std::string_view key) const {
  auto found = mark_index.find(std::string(key));
  return found == mark_index.end() ? nullptr : &marks[found->second];
}

const Label* Set::label(std::string_view key) const {
  auto found = label_index.find(std::string(key));
  return found == label_index.end() ? nullptr : &labels[found->second];
}

Set read(const json::Object& props) {
  Set set;
  if (const auto* marks = array_of(props, "marks")) {
    for (const auto& each : *marks) set.marks.push_back(read_mark(object_or_empty(each)));
  }
  if (const auto* labels = array_of(props, "labels")) {
    for (const auto& each : *labels) set.labels.push_back(read_label(object_or_empty(each)));
  }
  // Later entries overwrite earlier ones: keys a, b, a leave "a" at position 2.
  for (std::size_t i = 0; i < set.marks.size(); ++i) set.mark_index[set.marks[i].key] = i;
  for (std::size_t i = 0; i < set.labels.size(); ++i) set.label_index[set.labels[i].key] = i;
  return set;
}

bool same_data(const Set& a, const Set& b) {
  return std::ranges::equal(a.marks, b.marks,
                            [](const Mark& x, const Mark& y) { return x.same_look(y); }) &&
         a.labels == b.labels;
}

// Overwrites the target values, so it must run once per transition. From 0.2 to 0.8 at p 0.5, `at`
// becomes 0.5; a second call would blend again and give 0.35. Marks and labels without an old self
// keep their values, and texts and pictures are not blended.
void bake(Set& current, const Set& from, double p) {
  for (auto& mark : current.marks) {
    const auto* old = from.mark(mark.key);
    if (old == nullptr) continue;
    mark.at = mix(old->at, mark.at, p);
    mark.width = mix(old->width, mark.width, p);
    mark.height = mix(old->height, mark.height, p);
    mark.drop = mix(old->drop, mark.drop, p);
    mark.opacity = mix(old->opacity, mark.opacity, p);
    mark.lift = mix(old->lift, mark.lift, p);
  }
  for (auto& label : current.labels) {
    const auto* old = from.label(label.key);
    if (old == nullptr) continue;
    label.at = mix(old->at, label.at, p);
    label.anchor = mix(old->anchor, label.anchor, p);
  }
  // The flags were worked out for the positions before the move.
  current.name_flags.reset();
}

// Writes the start time back on the first call, so the caller must keep `start` between frames.
// Started at 1000 with length 200, a call at 1050 gives 0.25. The test for a length below 1 also
// avoids dividing by zero.
double progress(std::int64_t now, std::int64_t& start, std::int64_t length) {
  if (start == 0) start = now;
  double p = length < 1 ? 1
                        : std::clamp(static_cast<double>(now - start) / static_cast<double>(length),
                                     0.0, 1.0);
  return p;
}

Axis axis(double width, double height, const AxisMetrics& metrics) {
  Axis out;
  out.start = metrics.inset.value_or(24);
  double room = metrics.room.value_or(0);
  // Without a given line the axis lies at 60% of the height, but at least 40 above the bottom:
  // height 200 gives 120, height 80 gives 40 rather than 48.
  out.y = std::floor(std::min(metrics.line.value_or(0.6 * height), height - 40));
  // In a widget too narrow for its margins the axis shrinks to a point at `start` instead of
  // running backwards.
  out.end = std::max(out.start, width - out.start - room);
  return out;
}

// The result points to `mark` and perhaps to `previous`, so both must outlive it. A new mark, or
// reduced motion, gets the final state at once.
Drawn drawn(const Mark& mark, const Mark* previous, bool reduced, const Axis& axis, double t) {
  Drawn out;
  out.mark = &mark;
  out.x = axis.x_of(mark.at);
  out.width = mark.width;
  out.height = mark.height;
  out.drop = mark.drop;
  out.opacity = mark.opacity;
  out.lift = mark.lift;
  if (previous == nullptr || reduced) return out;
  // The old position is placed on the current axis too, so a resize during a transition moves both
  // ends together.
  out.x = mix(axis.x_of(previous->at), out.x, t);
  out.width = mix(previous->width, mark.width, t);
  out.height = mix(previous->height, mark.height, t);
  out.drop = mix(previous->drop, mark.drop, t);
  out.opacity = mix(previous->opacity, mark.opacity, t);
  out.lift = mix(previous->lift, mark.lift, t);
  if (previous->picture != mark.picture) {
    out.previous_picture = previous->picture;
    out.picture_progress = t;
  }
  // `previous` is set only when a text differs; otherwise the progress stays 1 and there is
  // nothing to fade.
  if (previous->name != mark.name || previous->note != mark.note) {
    out.previous = previous;
    out.text_progress = t;
  }
  return out;
}

// Boxes that merely touch do not overlap, as the shared extent is then 0.
bool Box::overlaps(const Box& other) const {
  double across = std::min(x + width, other.x + other.width) - std::max(x, other.x);
  double down = std::min(y + height, other.y + other.height) - std::max(y, other.y);
  return across > 0 && down > 0;
}

std::vector<bool> lay_names(const Set& set, const Axis& axis,
                            const std::function<Box(const Mark&, double x)>& name_box) {
  std::vector<bool> flags(set.marks.size(), false);
  std::vector<Box> placed;
  std::vector<std::size_t> yielding;
  for (std::size_t i = 0; i < set.marks.size(); ++i) {
    const auto& mark = set.marks[i];
    if (!mark.has_text()) continue;
    if (mark.yields) {
      yielding.push_back(i);
      continue;
    }
    // Names that do not yield are shown even if they overlap each other. They are all placed
    // before a yielding one is tried, whatever the order of the marks.
    flags[i] = true;
    placed.push_back(name_box(mark, axis.x_of(mark.at)));
  }
  // The stable sort keeps marks at the same position in their given order, so the result does not
  // flicker between equal candidates.
  std::ranges::stable_sort(
      yielding, [&](std::size_t a, std::size_t b) { return set.marks[a].at > set.marks[b].at; });
  for (auto i : yielding) {
    const auto& mark = set.marks[i];
    auto box = name_box(mark, axis.x_of(mark.at));
    bool clear =
        std::ranges::none_of(placed, [&](const Box& other) { return box.overlaps(other); });
    // Bodies are compared in x only, and marks without text count as well. A mark at x 100 with
    // width 10 covers 95 to 105, so the box must end before 95 or start after 105; here touching
    // is not clear.
    for (std::size_t j = 0; clear && j < set.marks.size(); ++j) {
      if (j == i) continue;
      double x = axis.x_of(set.marks[j].at), half = set.marks[j].width / 2;
      clear = box.x > x + half || x - half > box.x + box.width;
    }
    if (!clear) continue;
    flags[i] = true;
    // A shown name blocks the yielding ones tried after it.
    placed.push_back(box);
  }
  return flags;
}

int hit(const Set& set, const Axis& axis, double x, double y,
        const std::function<double(const Mark&)>& name_top) {
  // The axis height is a whole number, so the half puts the centre in the middle of a one-unit
  // line.
  double centre = axis.y + 0.5;
  int best = -1;
  double best_distance = 0;
  for (std::size_t i = 0; i < set.marks.size(); ++i) {
    const auto& mark = set.marks[i];
    if (!mark.pressable && !mark.tip) continue;
    double at = axis.x_of(mark.at);
    double top = 0, bottom = 0, half = 0;
    // A picture stands on its bottom edge and reaches up by its height, while a dot gets a square
    // around the axis. Minimum sizes keep small marks easy to hit: a dot of width 5 gets max(13,
    // 16) / 2, so 8 to each side.
    if (mark.picture) {
      bottom = centre + mark.drop;
      top = bottom - mark.height;
      half = std::max(mark.width, 14.0) / 2;
    } else {
      half = std::max(mark.width + 8, 16.0) / 2;
      top = centre - half;
      bottom = centre + half;
    }
    // The area grows to take in the text above the mark, and a name widens it to at least 40 on
    // both sides.
    if (mark.has_text()) top = std::min(top, name_top(mark));
    if (mark.name) half = std::max(half, 40.0);
    if (x < at - half || x > at + half || y < top || y > bottom) continue;
    double distance = std::abs(x - at);
    // The strict comparison leaves a tie with the earlier mark.
    if (best < 0 || distance < best_distance) {
      best = static_cast<int>(i);
      best_distance = distance;
    }
  }
  return best;
}

int next_pressable(const Set& set, int focused, int direction) {
  int count = static_cast<int>(set.marks.size());
  // Starts beside the focused mark, so that mark is never returned, and does not wrap around. With
  // marks 1 and 3 of four pressable, going forward from 1 gives 3, and from 3 gives -1.
  int i = direction > 0 ? (focused < 0 ? 0 : focused + 1) : (focused < 0 ? count - 1 : focused - 1);
  for (; i >= 0 && i < count; i += direction > 0 ? 1 : -1) {
    if (set.marks[static_cast<std::size_t>(i)].pressable) return i;
  }
  return -1;
}

std::string spoken(const Mark& mark) { return mark.name.value_or(mark.tip.value_or(mark.key)); }

}  // namespace ravu::ui::timeline
