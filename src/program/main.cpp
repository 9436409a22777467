// The desktop program: runs the application and reports a failed start.

#include <cstdio>
#include <print>

#include "src/program/startup/start.hpp"

int main() {
  auto outcome = zarno::main();
  if (!outcome) {
    std::println(stderr, "Error: {}", outcome.error().full());
    return 1;
  }
  return 0;
}
