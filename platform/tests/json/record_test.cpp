/*
 * Checks how C++ types that list their fields, enumeration names or union variants are read from
 * and written to JSON and described as JSON Schema. The types declared between the tests are
 * fixtures, and several serve more than one test, so changing a field of View or Space alters
 * expected texts in the reading, error and schema tests alike. Reading takes two routes, from text
 * with read and from a parsed Value with from_value; the expected errors carry a line and column
 * on the first route and none on the second. Whole strings are compared, which pins key order,
 * wording and columns.
 */
#include "platform/src/json/record.hpp"

#include <cstdint>
#include <format>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"

namespace platform::json {
namespace {

enum class Palette { tile, more, hidden };
constexpr auto json_enumeration(Palette) {
  return enumeration<Palette>(
      {{Palette::tile, "tile"}, {Palette::more, "more"}, {Palette::hidden, "hidden"}});
}

enum class Backing { layer };
constexpr auto json_enumeration(Backing) {
  return enumeration<Backing>({{Backing::layer, "layer"}});
}

enum class Verdict { in, out };
constexpr auto json_enumeration(Verdict) {
  // The name replaces Verdict in schemas, where the type is referred to as Screening; the strings
  // in and out on the wire are not affected.
  return enumeration<Verdict>({{Verdict::in, "in"}, {Verdict::out, "out"}})
      .named("Screening")
      .described("Whether a sender's mail comes in.");
}

struct View {
  std::string name;
  // An initialiser does not make a field optional when reading: without defaulted, a missing
  // routable or backing is an error, whereas q and palette fall back to the values given here.
  bool routable = false;
  Backing backing = Backing::layer;
  std::string q;
  Palette palette = Palette::tile;
  std::optional<std::string> space;

  // This is the order of written keys, of the positional array form and of schema properties, so
  // moving an entry changes all three. space may be absent from an object because it is an
  // optional, yet it is written as null since it lacks omit_empty.
  static constexpr auto fields =
      json::fields(field("name", &View::name).described("The view's identifier."),
                   field("routable", &View::routable), field("backing", &View::backing),
                   field("q", &View::q).defaulted(), field("palette", &View::palette).defaulted(),
                   field("space", &View::space));
  friend bool operator==(const View&, const View&) = default;
};

struct Space {
  std::string name;
  std::vector<std::string> views;

  static constexpr auto fields =
      json::fields(field("name", &Space::name), field("views", &Space::views));
  friend bool operator==(const Space&, const Space&) = default;
};

struct Workflow {
  std::string name;
  std::vector<View> views;
  std::vector<Space> added_spaces;

  // omit_empty works both ways: an empty added_spaces is not written, and a text without the key
  // reads as an empty list.
  static constexpr auto fields =
      json::fields(field("name", &Workflow::name), field("views", &Workflow::views),
                   field("added_spaces", &Workflow::added_spaces).omit_empty());
  friend bool operator==(const Workflow&, const Workflow&) = default;
};

TEST(JsonRecord, WritesKeysInFieldOrderAndReadsThemInAnyOrder) {
  const std::string text =
      R"({"views":[{"q":"is:x","routable":true,"name":"inbox","backing":"layer"}],"name":"w"})";
  Workflow workflow = must(read<Workflow>(text));
  ASSERT_EQ(workflow.views.size(), 1u);
  EXPECT_EQ(workflow.views[0].q, "is:x");
  // palette was not in the text but is written with its default, as defaulted affects reading and
  // not writing.
  EXPECT_EQ(write(workflow),
            R"({"name":"w","views":[{"name":"inbox","routable":true,"backing":"layer",)"
            R"("q":"is:x","palette":"tile","space":null}]})");

  workflow.added_spaces.push_back({"work", {"inbox"}});
  workflow.views[0].space = "work";
  EXPECT_EQ(write(workflow),
            R"({"name":"w","views":[{"name":"inbox","routable":true,"backing":"layer",)"
            R"("q":"is:x","palette":"tile","space":"work"}],)"
            R"("added_spaces":[{"name":"work","views":["inbox"]}]})");
  EXPECT_EQ(must(read<Workflow>(write(workflow))), workflow);
  EXPECT_EQ(must(from_value<Workflow>(to_value(workflow))), workflow);
}

TEST(JsonRecord, AbsentFieldsTakeTheirDefaultsAndUnknownKeysAreSkipped) {
  View view = must(
      read<View>(R"({"name":"a","routable":false,"backing":"layer","colour":{"deep":[1,2]}})"));
  EXPECT_EQ(view, (View{"a", false, Backing::layer, "", Palette::tile, std::nullopt}));
  EXPECT_EQ(must(read<View>(R"({"name":"a","routable":false,"backing":"layer","space":null})")),
            view);
}

TEST(JsonRecord, ReadsThePositionalForm) {
  // The array gives the fields by position. An enumeration case may also come as an object with
  // one key and null, here {"more":null}.
  EXPECT_EQ(must(read<View>(R"(["a",true,"layer","q",{"more":null},null])")),
            (View{"a", true, Backing::layer, "q", Palette::more, std::nullopt}));
  EXPECT_EQ(must(read<Space>(R"(["s",["a","b"]])")), (Space{"s", {"a", "b"}}));
}

// Lists and maps that a record starts with are its defaults, which a value read replaces.
struct Defaults {
  std::vector<std::string> tags{"preset"};
  std::map<std::string, int> counts{{"preset", 1}};

  static constexpr auto fields = json::fields(field("tags", &Defaults::tags).defaulted(),
                                              field("counts", &Defaults::counts).defaulted());
};

TEST(JsonRecord, AListOrMapReadReplacesTheRecordsDefault) {
  auto read_back = must(read<Defaults>(R"({"tags":["a"],"counts":{"b":2}})"));
  EXPECT_EQ(read_back.tags, std::vector<std::string>{"a"});
  EXPECT_EQ(read_back.counts, (std::map<std::string, int>{{"b", 2}}));
  // The outer brackets are the record in positional form and the inner ones its empty tags. counts
  // is left off the end and so keeps its preset entry.
  read_back = must(read<Defaults>(R"([[]])"));
  EXPECT_TRUE(read_back.tags.empty());
  EXPECT_EQ(read_back.counts.size(), 1u);
}

TEST(JsonRecord, UnknownKeysMayBeRefused) {
  ReadOptions strict{.unknown_keys = UnknownKeys::refuse};
  EXPECT_EQ(must_fail(read<Space>(R"({"name":"s","views":[],"x":1})", strict)).text(),
            "unknown field `x`, expected `name` or `views` at line 1 column 28");
  EXPECT_TRUE(read<Space>(R"({"name":"s","views":[]})", strict).has_value());
}

// Each error text of the reader, with the place where reading from text found it.
TEST(JsonRecord, ShapeErrorsNameTheFaultAndItsPlace) {
  struct Case {
    std::string text;
    std::string error;
  };
  // Columns count from 1, and a refused scalar is reported at its last character: null fills
  // columns 9 to 12 and is reported at 12. A missing field is reported at the closing brace of its
  // object. In the three-element array q and palette are filled by default, so the count reaches 3
  // + 2 = 5 before space is found missing.
  const Case cases[] = {
      {R"({"name":"a","routable":true})", "missing field `backing` at line 1 column 28"},
      {R"({"name":"a","name":"b","routable":true,"backing":"layer"})",
       "duplicate field `name` at line 1 column 18"},
      {R"({"name":"a","routable":1,"backing":"layer"})",
       "invalid type: integer `1`, expected a boolean at line 1 column 24"},
      {R"({"name":null,"routable":true,"backing":"layer"})",
       "invalid type: null, expected a string at line 1 column 12"},
      {R"({"name":"a","routable":true,"backing":"Layer"})",
       "unknown variant `Layer`, expected `layer` at line 1 column 45"},
      {R"({"name":"a","routable":true,"backing":"layer","palette":"Tile"})",
       "unknown variant `Tile`, expected one of `tile`, `more`, `hidden` at line 1 column 62"},
      {R"({"name":"a","routable":true,"backing":{"layer":true}})",
       "invalid type: boolean `true`, expected unit at line 1 column 51"},
      {R"({"name":"a","routable":true,"backing":5})", "expected value at line 1 column 39"},
      {R"(["a",true])",
       "invalid length 2, expected struct View with 6 elements at line 1 column 10"},
      // Defaulted fields may be left off the end; an optional one without a default may not.
      {R"(["a",true,"layer"])",
       "invalid length 5, expected struct View with 6 elements at line 1 column 18"},
      {R"(["a",true,"layer","","tile",null,7])",
       "invalid length 7, expected fewer elements in array at line 1 column 35"},
      {"\"view\"", "invalid type: string \"view\", expected struct View at line 1 column 6"},
      {R"({"name":"w","views":[{"name":"a"}, 3]})", "missing field `routable` at line 1 column 33"},
      {R"({"name":"w","views":{}})", "invalid type: map, expected a sequence at line 1 column 22"},
  };
  for (const Case& c : cases) {
    // The opening characters of the text pick the type to read: a name of w means a Workflow, and
    // the other texts are read as a View.
    Error direct = c.text.starts_with(R"({"name":"w")") ? must_fail(read<Workflow>(c.text))
                                                        : must_fail(read<View>(c.text));
    EXPECT_EQ(direct.text(), c.error) << c.text;
    EXPECT_TRUE(direct.is(Fault::shape)) << c.text;
  }
  Error syntax = must_fail(read<View>(R"({"name":"a",)"));
  EXPECT_EQ(syntax.text(), "EOF while parsing an object at line 1 column 12");
  EXPECT_TRUE(syntax.is(Fault::syntax));
}

TEST(JsonRecord, ErrorsFromAValueCarryThePathButNoPlace) {
  std::string path;
  Value value = must(parse(R"({"name":"w","views":[{"name":"a","routable":true,"backing":"layer"},
      {"name":"b","routable":"yes","backing":"layer"}]})"));
  Error error = must_fail(from_value<Workflow>(value, {.failed_path = &path}));
  EXPECT_EQ(error.text(), "invalid type: string \"yes\", expected a boolean");
  EXPECT_EQ(path, "views[1].routable");

  // The path is replaced, not appended to. The root is a list here, so it starts with an index,
  // and it ends at views[0] because the one-element array is too short as a whole rather than
  // wrong in one field.
  must_fail(
      read<std::vector<Workflow>>(R"([{"name":"w","views":[["x"]]}])", {.failed_path = &path}));
  EXPECT_EQ(path, "[0].views[0]");
}

TEST(JsonRecord, EnumerationFromAValueHasItsOwnErrors) {
  struct Case {
    Value value;
    std::string error;
  };
  // The wording depends on the route: a number in place of an enumeration gives "expected value"
  // when read from text, while a wrong type in a Value gives "expected string or map".
  const Case cases[] = {
      {Value(Object{{"more", nullptr}, {"tile", nullptr}}),
       "invalid value: map, expected map with a single key"},
      {Value(Object{{"more", 1}}), "invalid type: integer `1`, expected unit"},
      {Value(Object{{"Tile", nullptr}}),
       "unknown variant `Tile`, expected one of `tile`, `more`, `hidden`"},
      {Value(nullptr), "invalid type: null, expected string or map"},
      {Value(Array{}), "invalid type: sequence, expected string or map"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(must_fail(from_value<Palette>(c.value)).text(), c.error) << c.value;
  }
  EXPECT_EQ(must(from_value<Palette>(Value(Object{{"hidden", nullptr}}))), Palette::hidden);
  EXPECT_EQ(write(Verdict::out), R"("out")");
}

TEST(JsonRecord, CasesAndTheirWireNamesMapBothWays) {
  static_assert(wire(Palette::hidden) == "hidden");
  static_assert(from_wire<Palette>("more") == Palette::more);
  EXPECT_EQ(from_wire<Palette>("More"), std::nullopt);
  EXPECT_EQ(from_wire<Palette>(""), std::nullopt);
  EXPECT_EQ(wire(Verdict::in), "in");
}

struct Numbers {
  std::uint32_t width = 0;
  std::int32_t offset = 0;
  std::uint64_t big = 0;
  std::int8_t tiny = 0;
  double ratio = 0;
  float scale = 0;
  std::optional<std::uint32_t> limit;

  // Each field may be absent, through defaulted or, for limit, through being an optional. This
  // lets a case name just the number under test, and it is why the schema of Numbers has no
  // required list.
  static constexpr auto fields = json::fields(
      field("width", &Numbers::width).defaulted(), field("offset", &Numbers::offset).defaulted(),
      field("big", &Numbers::big).defaulted(), field("tiny", &Numbers::tiny).defaulted(),
      field("ratio", &Numbers::ratio).defaulted(), field("scale", &Numbers::scale).defaulted(),
      field("limit", &Numbers::limit));
};

TEST(JsonRecord, NumbersAreRangeChecked) {
  struct Case {
    std::string text;
    std::string error;
  };
  // A number of the right kind but out of range is an invalid value; a wrong kind is an invalid
  // type. 1.0 counts as the wrong kind for an integer although it is whole. tiny holds up to 127,
  // so 128 is the first one refused above it, and -3.5e38 lies beyond the float range, which ends
  // near 3.4e38 in size.
  const Case cases[] = {
      {R"({"width":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"width":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"width":1.5})", "invalid type: floating point `1.5`, expected u32"},
      {R"({"width":1.0})", "invalid type: floating point `1.0`, expected u32"},
      {R"({"offset":-2147483649})", "invalid value: integer `-2147483649`, expected i32"},
      {R"({"big":-5})", "invalid value: integer `-5`, expected u64"},
      {R"({"tiny":128})", "invalid value: integer `128`, expected i8"},
      {R"({"ratio":"1"})", "invalid type: string \"1\", expected f64"},
      {R"({"limit":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"scale":1e300})", "invalid value: floating point `1.0e+300`, expected f32"},
      {R"({"scale":-3.5e38})", "invalid value: floating point `-3.5e+38`, expected f32"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(must_fail(from_value<Numbers>(must(parse(c.text)))).text(), c.error) << c.text;
  }
  // width, offset, big and tiny each sit exactly at an end of their range and must still be
  // accepted. ratio takes the integer 2 and is written back as 2.0.
  Numbers numbers = must(read<Numbers>(
      R"({"width":4294967295,"offset":-2147483648,"big":18446744073709551615,"tiny":-128,"ratio":2,"scale":-3.4e38})"));
  EXPECT_EQ(numbers.width, 4294967295u);
  EXPECT_EQ(numbers.scale, -3.4e38f);
  EXPECT_EQ(numbers.big, UINT64_MAX);
  EXPECT_EQ(numbers.ratio, 2.0);
  // scale is written from the float nearest to -3.4e38, widened to double, so its digits differ
  // from those read.
  EXPECT_EQ(write(numbers),
            R"({"width":4294967295,"offset":-2147483648,"big":18446744073709551615,"tiny":-128,)"
            R"("ratio":2.0,"scale":-3.39999995214436e+38,"limit":null})");
}

TEST(JsonRecord, ListsAndMapsOfRecordsRefuseNull) {
  EXPECT_EQ(must_fail(from_value<std::vector<Space>>(Value(nullptr))).text(),
            "invalid type: null, expected a sequence");
  EXPECT_EQ(must_fail(from_value<std::map<std::string, Space>>(Value(nullptr))).text(),
            "invalid type: null, expected a map");
  EXPECT_EQ(must_fail(from_value<Space>(Value(nullptr))).text(),
            "invalid type: null, expected struct Space");
  // A repeated key is refused among a record's fields but not in a map: b is read twice and the
  // later Space, in positional form, wins, which leaves 2 entries from 3 members.
  auto spaces = must(read<std::map<std::string, Space>>(
      R"({"b":{"name":"b","views":[]},"a":["a",["x"]],"b":["c",[]]})"));
  EXPECT_EQ(spaces.size(), 2u);
  EXPECT_EQ(spaces["b"].name, "c") << "a repeated map key keeps its last value";
}

struct Settings {
  Patch<std::string> signature;
  Patch<std::uint32_t> limit;
  Patch<std::vector<std::string>> tags;

  // A Patch needs neither defaulted nor omit_empty: an absent key reads as absent and is left out
  // again on writing, while null is kept and written as null. An update can thus tell clearing a
  // field from leaving it alone.
  static constexpr auto fields =
      json::fields(field("signature", &Settings::signature), field("limit", &Settings::limit),
                   field("tags", &Settings::tags));
};

TEST(JsonRecord, PatchTellsAbsentFromNullFromAValue) {
  Settings patch = must(read<Settings>(R"({"signature":null,"limit":7})"));
  EXPECT_TRUE(patch.signature.is_null());
  EXPECT_EQ(*patch.limit, 7u);
  EXPECT_TRUE(patch.tags.absent());
  EXPECT_EQ(write(patch), R"({"signature":null,"limit":7})");
  EXPECT_EQ(write(Settings{}), "{}");
}

struct Identity {
  std::string id;
  std::string email;
  static constexpr auto fields =
      json::fields(field("id", &Identity::id), field("email", &Identity::email));
};

struct Sender {
  Identity identity;
  bool pinned = false;
  std::map<std::string, Value> extra;

  // flatten puts id and email among the outer keys, ahead of pinned and extra in both the written
  // and the positional order. The false of pinned counts as empty and is omitted, but extra is
  // merely defaulted and appears as {}.
  static constexpr auto fields =
      json::fields(flatten(&Sender::identity), field("pinned", &Sender::pinned).omit_empty(),
                   field("extra", &Sender::extra).defaulted())
          .named("RequestSender")
          .described("Someone who asks to be let in.");
};

TEST(JsonRecord, FlattenedFieldsStandInTheOuterObject) {
  Sender sender = must(read<Sender>(R"({"email":"a@b","pinned":true,"id":"1"})"));
  EXPECT_EQ(sender.identity.email, "a@b");
  EXPECT_EQ(write(sender), R"({"id":"1","email":"a@b","pinned":true,"extra":{}})");
  EXPECT_EQ(must(read<Sender>(R"(["1","a@b"])")).identity.id, "1");
  EXPECT_EQ(must_fail(read<Sender>(R"({"id":"1"})")).text(),
            "missing field `email` at line 1 column 10");
  sender.pinned = false;
  sender.extra["x"] = Array{1, "y"};
  EXPECT_EQ(write(sender), R"({"id":"1","email":"a@b","extra":{"x":[1,"y"]}})");
}

TEST(JsonRecord, RepeatedKeysAreRefusedOnlyWhereARecordReadsThem) {
  // extra holds free-form values, where a repeated key keeps its last value, so b ends as 2. A key
  // that the record itself reads, such as id, may come just once.
  Sender sender = must(read<Sender>(R"({"id":"1","email":"e","extra":{"a":{"b":1,"b":2}}})"));
  EXPECT_EQ(write(sender.extra["a"]), R"({"b":2})");
  EXPECT_EQ(must_fail(read<Sender>(R"({"id":"1","email":"e","id":"2"})")).text(),
            "duplicate field `id` at line 1 column 26");
  EXPECT_EQ(must_fail(read<std::vector<Space>>(R"([{"name":"a","views":[]},)"
                                               R"({"name":"b","views":[],"views":[]}])"))
                .text(),
            "duplicate field `views` at line 1 column 55");
}

struct Point {
  std::int64_t x = 0;
  static constexpr auto fields = json::fields(field("x", &Point::x));
};

// Every object of a long list repeats a key that no record reads, and the last one repeats one
// that its record reads: finding it must not cost a scan of all the others per object.
TEST(JsonRecord, ManyRepeatedKeysAreCheckedInOnePass) {
  constexpr int count = 100'000;
  std::string text = "[";
  for (int i = 0; i < count; ++i) text += R"({"x":1,"y":0,"y":0},)";
  text += R"({"x":1,"x":2}])";
  // The text ends in "x":2}] and the closing quote of that second x is the fifth character from
  // the end, which as a column counted from 1 is size - 4.
  EXPECT_EQ(must_fail(read<std::vector<Point>>(text)).text(),
            std::format("duplicate field `x` at line 1 column {}", text.size() - 4));
  // Swaps the last object, the 13 characters before the closing bracket, for one whose keys do not
  // repeat, so that the whole list can be read.
  text.replace(text.size() - 14, 13, R"({"x":1,"y":0})");
  auto points = must(read<std::vector<Point>>(text));
  ASSERT_EQ(points.size(), count + 1);
  EXPECT_EQ(points.back().x, 1);
}

struct Node {
  std::string name;
  std::vector<Node> children;
  static constexpr auto fields =
      json::fields(field("name", &Node::name), field("children", &Node::children).omit_empty());
};

TEST(JsonRecord, RecursiveRecordsAreBoundedByTheTextsDepth) {
  std::string text = R"({"name":"a"})";
  for (int i = 0; i < 200; ++i) text = R"({"name":"n","children":[)" + text + "]}";
  // Each wrap adds two levels, an object and an array, in 24 characters. Column 1537 is 64 * 24 +
  // 1, the brace that would open level 129, so 128 levels are allowed and the 401 built here are
  // refused.
  EXPECT_EQ(must_fail(read<Node>(text)).text(), "recursion limit exceeded at line 1 column 1537");
  Node node = must(read<Node>(R"({"name":"a","children":[{"name":"b"}]})"));
  EXPECT_EQ(write(node), R"({"name":"a","children":[{"name":"b"}]})");
}

// A union tagged inside: the tag stands beside the alternative's fields.
struct Screen {
  std::string verdict;
  static constexpr auto fields =
      json::fields(field("verdict", &Screen::verdict)).named("BatchAction::Screen");
  friend bool operator==(const Screen&, const Screen&) = default;
};
struct State {
  std::optional<std::string> state;
  std::optional<std::string> until;
  // omit_empty on an optional leaves it out when it has no value; one that holds an empty string
  // is still written, as State{"", {}} shows below.
  static constexpr auto fields = json::fields(field("state", &State::state).omit_empty(),
                                              field("until", &State::until).omit_empty())
                                     .named("BatchAction::State");
  friend bool operator==(const State&, const State&) = default;
};
struct Trash {
  static constexpr auto fields = json::fields<Trash>().named("BatchAction::Trash");
  friend bool operator==(const Trash&, const Trash&) = default;
};

struct BatchAction {
  std::variant<Screen, State, Trash> action;
  // Tags pair with the variant's alternatives by position, screen with Screen and so on, so the
  // two lists must be kept in the same order.
  static constexpr auto variants =
      tagged_inside("kind", &BatchAction::action, {"screen", "state", "trash"});
  friend bool operator==(const BatchAction&, const BatchAction&) = default;
};

TEST(JsonUnion, TaggedInsideReadsTheTagAnywhere) {
  EXPECT_EQ(must(read<BatchAction>(R"({"verdict":"in","kind":"screen"})")),
            (BatchAction{Screen{"in"}}));
  EXPECT_EQ(must(read<BatchAction>(R"({"kind":"trash","verdict":"in"})")), (BatchAction{Trash{}}));
  EXPECT_EQ(must(read<BatchAction>(R"({"kind":"state","until":null})")), (BatchAction{State{}}));
  // In the positional form the tag is the first element and the alternative's fields follow; until
  // may be left off the end because of its omit_empty.
  EXPECT_EQ(must(read<BatchAction>(R"(["screen","out"])")), (BatchAction{Screen{"out"}}));
  EXPECT_EQ(must(read<BatchAction>(R"(["state","a"])")), (BatchAction{State{"a", {}}}));

  EXPECT_EQ(write(BatchAction{Screen{"in"}}), R"({"kind":"screen","verdict":"in"})");
  EXPECT_EQ(write(BatchAction{State{"", {}}}), R"({"kind":"state","state":""})");
  EXPECT_EQ(write(BatchAction{Trash{}}), R"({"kind":"trash"})");
}

TEST(JsonUnion, TaggedInsideErrors) {
  struct Case {
    std::string text;
    std::string error;
  };
  // Lengths are counted without the tag: ["screen"] has length 0 and ["trash",1] has length 1.
  const Case cases[] = {
      {R"({"verdict":"in"})", "missing field `kind`"},
      {R"({"kind":"screen"})", "missing field `verdict`"},
      {R"({"kind":"screen","verdict":1})", "invalid type: integer `1`, expected a string"},
      {R"({"kind":"Trash"})",
       "unknown variant `Trash`, expected one of `screen`, `state`, `trash`"},
      {R"({"kind":3})", "invalid type: integer `3`, expected variant identifier"},
      {R"("trash")", "invalid type: string \"trash\", expected internally tagged enum BatchAction"},
      {R"([])", "missing field `kind`"},
      {R"(["screen"])",
       "invalid length 0, expected struct variant BatchAction::Screen with 1 element"},
      {R"(["trash",1])", "invalid length 1, expected fewer elements in array"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(must_fail(from_value<BatchAction>(must(parse(c.text)))).text(), c.error) << c.text;
  }
  // This case reads the text directly, because a parsed Value keeps one entry per key and the
  // repetition would be gone.
  EXPECT_EQ(must_fail(read<BatchAction>(R"({"kind":"screen","kind":"trash"})")).text(),
            "duplicate field `kind` at line 1 column 23");
}

// A union tagged outside: the tag is the key of a one-member object.
struct Reply {
  std::string body;
  static constexpr auto fields = json::fields(field("body", &Reply::body));
};
struct Nothing {
  static constexpr auto fields = json::fields<Nothing>();
};
struct Outcome {
  std::variant<Reply, Nothing, std::uint32_t> value;
  static constexpr auto variants = tagged_outside(&Outcome::value, {"reply", "nothing", "retry"});
};

TEST(JsonUnion, TaggedOutsideWrapsTheAlternative) {
  Outcome reply = must(read<Outcome>(R"({"reply":{"body":"hi"}})"));
  EXPECT_EQ(std::get<Reply>(reply.value).body, "hi");
  EXPECT_EQ(write(reply), R"({"reply":{"body":"hi"}})");
  EXPECT_EQ(std::get<std::uint32_t>(must(read<Outcome>(R"({"retry":3})")).value), 3u);
  // An alternative without fields is just its tag as a string, in reading as in writing; index 1
  // is Nothing.
  EXPECT_EQ(must(read<Outcome>(R"("nothing")")).value.index(), 1u);
  EXPECT_EQ(write(Outcome{Nothing{}}), R"("nothing")");

  struct Case {
    std::string text;
    std::string error;
  };
  // The number of keys is checked before what they hold: the first case reports the two keys, not
  // the body missing from reply. A bare string suits an alternative without fields, so "reply" is
  // refused although its tag is known.
  const Case cases[] = {
      {R"({"reply":{},"retry":1})", "invalid value: map, expected map with a single key"},
      {R"({"wait":{}})", "unknown variant `wait`, expected one of `reply`, `nothing`, `retry`"},
      {R"("reply")", "invalid type: unit variant, expected struct variant Reply"},
      {R"(7)", "invalid type: integer `7`, expected enum Outcome"},
      {R"({"retry":"x"})", "invalid type: string \"x\", expected u32"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(must_fail(from_value<Outcome>(must(parse(c.text)))).text(), c.error) << c.text;
  }
}

TEST(JsonSchema, DescribesARecordWithItsNamedParts) {
  // Named types stand once under $defs in the order they are first met, View before the Backing
  // and Palette it refers to, while Workflow itself is the root. Fields that may be absent, such
  // as q, space and added_spaces, are not in required.
  EXPECT_EQ(
      write(schema<Workflow>()),
      R"({"type":"object","properties":{"name":{"type":"string"},)"
      R"("views":{"type":"array","items":{"$ref":"#/$defs/View"}},)"
      R"("added_spaces":{"type":"array","items":{"$ref":"#/$defs/Space"}}},)"
      R"("required":["name","views"],"$defs":{)"
      R"("View":{"type":"object","properties":{)"
      R"("name":{"type":"string","description":"The view's identifier."},)"
      R"("routable":{"type":"boolean"},"backing":{"$ref":"#/$defs/Backing"},)"
      R"("q":{"type":"string"},"palette":{"$ref":"#/$defs/Palette"},)"
      R"("space":{"type":["string","null"]}},"required":["name","routable","backing"]},)"
      R"("Backing":{"type":"string","enum":["layer"]},)"
      R"("Palette":{"type":"string","enum":["tile","more","hidden"]},)"
      R"("Space":{"type":"object","properties":{"name":{"type":"string"},)"
      R"("views":{"type":"array","items":{"type":"string"}}},"required":["name","views"]}}})");
}

TEST(JsonSchema, DescribesNumbersPatchesAndMaps) {
  // Integers are described as int32 or int64, the unsigned ones with a minimum of 0. tiny
  // therefore shows int32 and not its narrower range, so the check made on reading is stricter
  // than the schema.
  EXPECT_EQ(
      write(schema<Numbers>()),
      R"({"type":"object","properties":{)"
      R"("width":{"type":"integer","format":"int32","minimum":0},)"
      R"("offset":{"type":"integer","format":"int32"},)"
      R"("big":{"type":"integer","format":"int64","minimum":0},)"
      R"("tiny":{"type":"integer","format":"int32"},)"
      R"("ratio":{"type":"number","format":"double"},"scale":{"type":"number","format":"float"},)"
      R"("limit":{"type":["integer","null"],"format":"int32","minimum":0}}})");
  EXPECT_EQ(write(schema<Sender>()),
            R"({"type":"object","description":"Someone who asks to be let in.",)"
            R"("properties":{"id":{"type":"string"},"email":{"type":"string"},)"
            R"("pinned":{"type":"boolean"},"extra":{"type":"object","additionalProperties":{}}},)"
            R"("required":["id","email"]})");
}

TEST(JsonSchema, DescribesUnionsAsOneBranchPerAlternative) {
  // The tag is listed after the alternative's own properties but comes first in required. The
  // branches are written out in place, without $ref or $defs.
  EXPECT_EQ(write(schema<BatchAction>()),
            R"({"oneOf":[)"
            R"({"type":"object","properties":{"verdict":{"type":"string"},)"
            R"("kind":{"type":"string","const":"screen"}},"required":["kind","verdict"]},)"
            R"({"type":"object","properties":{"state":{"type":["string","null"]},)"
            R"("until":{"type":["string","null"]},"kind":{"type":"string","const":"state"}},)"
            R"("required":["kind"]},)"
            R"({"type":"object","properties":{"kind":{"type":"string","const":"trash"}},)"
            R"("required":["kind"]}]})");
  // Nothing becomes a constant string, matching its written form, while the other two are objects
  // that require their tag as a key.
  EXPECT_EQ(
      write(schema<Outcome>()),
      R"({"oneOf":[{"type":"object","properties":{"reply":{"type":"object",)"
      R"("properties":{"body":{"type":"string"}},"required":["body"]}},"required":["reply"]},)"
      R"({"type":"string","const":"nothing"},)"
      R"({"type":"object","properties":{"retry":{"type":"integer","format":"int32",)"
      R"("minimum":0}},"required":["retry"]}]})");
}

TEST(JsonSchema, CollectsNamedSchemasForADocument) {
  // The collection builds up over the calls to use, so the order of the calls decides the order of
  // the names below.
  Schemas schemas;
  EXPECT_EQ(write(schemas.use<std::vector<View>>()),
            R"({"type":"array","items":{"$ref":"#/components/schemas/View"}})");
  EXPECT_EQ(write(schemas.use<Verdict>()), R"({"$ref":"#/components/schemas/Screening"})");
  schemas.use<View>();
  std::vector<std::string> names;
  for (const auto& entry : schemas.named()) names.emplace_back(entry.key());
  // The list type has no name and is described in place, but the types it reaches are entered. The
  // second use of View adds nothing, and Verdict is entered under its given name.
  EXPECT_EQ(names, (std::vector<std::string>{"View", "Backing", "Palette", "Screening"}));
  EXPECT_EQ(write(schemas.named().at("Backing")), R"({"type":"string","enum":["layer"]})");
  EXPECT_EQ(
      write(schemas.named().at("Screening")),
      R"({"type":"string","enum":["in","out"],"description":"Whether a sender's mail comes in."})");
}

}  // namespace
}  // namespace platform::json
