#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/src/json/value.hpp"

// The model of a timeline node: marks standing on a horizontal axis (dots or pictures, with a
// name and a note above them and a tip card), labels under it, and the arithmetic of laying them
// out, of animating from one set of marks to the next by key, of hit testing and of moving the
// keyboard focus. The host draws what this describes. Pure.
namespace ravu::ui::timeline {

// One mark, read from an element of the "marks" prop. An absent or empty text is none.
struct Mark {
  std::string key;
  std::optional<std::string> picture, name, note, tip, tip_note, tone, name_tone, note_tone;
  double at = 0;  // 0 to 1 along the axis.
  double width = 5, height = 0, drop = 0, opacity = 1, lift = 0;
  bool glow = false, pressable = false, yields = false, pulse = false;

  bool has_text() const { return name || note; }
  // Equal in everything the mark shows, its pulse aside.
  bool same_look(const Mark& other) const;
};

// One label under the axis, read from an element of the "labels" prop.
struct Label {
  std::string key, text;
  double at = 0, anchor = 0.5;  // Both 0 to 1; anchor 0 puts the text's left edge at the label.
  bool lit = false, tick = false;

  bool operator==(const Label&) const = default;
};

// What a timeline shows at one time, with its marks and labels found by key (a repeated key
// finds its last one) and the names the give-way rule showed for one width.
struct Set {
  std::vector<Mark> marks;
  std::vector<Label> labels;
  std::unordered_map<std::string, std::size_t> mark_index, label_index;
  std::optional<std::vector<bool>> name_flags;
  double names_width = 0;

  const Mark* mark(std::string_view key) const;
  const Label* label(std::string_view key) const;
};

// Reads "marks" and "labels" of the props; what is not an array is empty, members of the wrong
// type take their defaults and numbers are clamped.
Set read(const platform::json::Object& props);

// Whether the two sets show the same marks and labels in the same order, pulses aside.
bool same_data(const Set& a, const Set& b);

// Moves the marks and labels of `current` found in `from` to where a transition from `from`
// shows them at eased progress p, and forgets the laid-out names.
void bake(Set& current, const Set& from, double p);

// The linear progress of a transition at `now` (microseconds) that started at `start` (0: it
// starts now), 0 to 1; 1 for a length below 1. The host eases it unless motion is reduced.
double progress(std::int64_t now, std::int64_t& start, std::int64_t length);

// Where the axis lies in a widget: from start to end x at height y.
struct Axis {
  double start = 0, end = 0, y = 0;
  double x_of(double at) const { return start + at * (end - start); }
};

// The metrics that a timeline's "inset", "room" and "line" props name, when they do.
struct AxisMetrics {
  std::optional<double> inset, room, line;
};
Axis axis(double width, double height, const AxisMetrics& metrics);

// A mark as one frame draws it, half-way between its previous self and its own during a
// transition.
struct Drawn {
  const Mark* mark = nullptr;
  const Mark* previous = nullptr;  // Kept while its texts fade into the mark's.
  double x = 0, width = 0, height = 0, drop = 0, opacity = 0, lift = 0;
  double text_progress = 1;
  std::optional<std::string> previous_picture;
  double picture_progress = 1;
};
Drawn drawn(const Mark& mark, const Mark* previous, bool reduced, const Axis& axis, double t);

// A rectangle in widget coordinates.
struct Box {
  double x = 0, y = 0, width = 0, height = 0;
  bool overlaps(const Box& other) const;
};

// Which marks show their names: every one that does not yield, then the yielding ones, latest
// first, each only when its box (from `name_box`, at the mark's x) overlaps no shown box and no
// other mark's body.
std::vector<bool> lay_names(const Set& set, const Axis& axis,
                            const std::function<Box(const Mark&, double x)>& name_box);

// The pressable or tipped mark under the point, nearest in x; -1 for none. `name_top` gives the
// top of a mark's name block.
int hit(const Set& set, const Axis& axis, double x, double y,
        const std::function<double(const Mark&)>& name_top);

// The nearest pressable mark after (direction 1) or before (-1) the focused one, from the start
// or the end when nothing is focused; -1 when there is none.
int next_pressable(const Set& set, int focused, int direction);

// What a screen reader says of a mark: its name, else its tip, else its key.
std::string spoken(const Mark& mark);

}  // namespace ravu::ui::timeline
