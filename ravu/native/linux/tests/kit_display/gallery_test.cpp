/*
 * Builds one large tree of display nodes as a JSON string and has it drawn in the light and the
 * dark scheme. The fixed part of the tree comes from ops_of, and a loop then appends twelve rows
 * to its scroll node, so the string is opened again and closed only at the end.
 */
#include <format>
#include <string>

#include <adwaita.h>
#include <gtest/gtest.h>

#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/display.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

// A conversation view: a stack of participants, a thread of faded lines under a scroll node with
// avatars in three ring styles beside its senders, and a spinner and a progress node below.
std::string gallery() {
  // The stack gets five avatars with a limit of 3, so it has some to leave out, and the last one
  // has no initials.
  std::string ops = ops_of(
      {R"({"op":"design","mode":"native","metrics":{"values":{"gap.section":12,"gap.control":8,"avatar.small":24,"avatar.medium":32,"avatar.large":40,"avatar.ring-width":2,"avatar.ring-gap":2,"unread.size":8,"fade.length":24}}})",
       R"({"op":"create","node":0,"index":0,"kind":"window","props":{"title":"Zarno"}})",
       create_op(1, 0, "column", R"({"gap":"section","grow":true})"),
       create_op(2, 1, "row", R"({"gap":"control"})"),
       create_op(3, 2, "avatar-stack", R"({"label":"Participants","max":3})"),
       create_op(4, 3, "avatar", R"({"initials":"AL","size":"medium"})", "", 0),
       create_op(5, 3, "avatar", R"({"initials":"GH","size":"medium"})", "", 1),
       create_op(6, 3, "avatar", R"({"initials":"ED","size":"medium"})", "", 2),
       create_op(7, 3, "avatar", R"({"initials":"CB","size":"medium"})", "", 3),
       create_op(8, 3, "avatar", R"({"size":"medium"})", "", 4),
       create_op(9, 2, "spinner", R"({"active":true,"label":"Syncing"})", "", 1),
       create_op(10, 2, "progress", R"({"active":true,"label":"Sending"})", "", 2),
       create_op(11, 1, "scroll", R"({"edge-fade":"both","grow":true})", R"("id":"thread")", 1)});
  // Takes off the closing bracket that ops_of wrote, so that the loop can append further
  // operations to the same array.
  ops.pop_back();
  const char* rings[] = {"warn", "working", "pulse", "accent"};
  const char* names[] = {"Ada Lovelace", "Grace Hopper", "Edsger Dijkstra", "Charles Babbage"};
  // Starts above the fixed nodes, which end at 11. Each pass takes three numbers, for the row, its
  // avatar and its text: 20 to 22 first, 53 to 55 last.
  int node = 20;
  for (int i = 0; i < 12; ++i) {
    int row = node++;
    ops += "," + create_op(row, 11, "row", R"({"gap":"control"})", "", i);
    // Pass 1 gives the initials "GX" and the ring "working". Names and rings are both picked by i
    // % 4, so a sender keeps the same ring in each of their three rows.
    ops += "," + create_op(node++, row, "avatar",
                           std::format(R"({{"initials":"{}","size":"large","ring":"{}"}})",
                                       std::string(names[i % 4]).substr(0, 1) + "X", rings[i % 4]),
                           "", 0);
    ops += "," +
           create_op(node++, row, "text",
                     std::format(R"({{"text":"{} wrote line {}","grow":true}})", names[i % 4], i),
                     "", 1);
  }
  return ops + "]";
}

TEST(Gallery, ScrollingAvatarsAndSpinnersDrawInLightAndDark) {
  run_application([] { expect_light_and_dark("display", 480, 400, gallery()); });
}

}  // namespace
}  // namespace ravu::native::testing
