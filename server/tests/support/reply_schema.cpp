#include "server/tests/support/reply_schema.hpp"

#include <cstdio>
#include <format>
#include <fstream>

#include "platform/tests/support/temp_dir.hpp"

namespace zarno::server::testing {
namespace {

constexpr std::string_view kValidate = R"(
import json, sys
from jsonschema import Draft202012Validator
document = json.load(open(sys.argv[1]))
responses = document["paths"][sys.argv[3]][sys.argv[4]]["responses"]
response = responses.get(sys.argv[5], responses.get("default"))
schema = response["content"]["application/json"]["schema"]
root = {"$ref": "#/$defs/reply", "$defs": {"reply": schema}, "components": document["components"]}
Draft202012Validator(root).validate(json.load(open(sys.argv[2])))
print("valid", end="")
)";

}  // namespace

std::string reply_schema_problem(std::string_view openapi, std::string_view method,
                                 std::string_view route, std::uint16_t status,
                                 std::string_view body) {
  platform::TempDir dir;
  std::ofstream(dir / "openapi.json") << openapi;
  std::ofstream(dir / "reply.json") << body;
  std::ofstream(dir / "validate.py") << kValidate;
  const auto command = std::format("python3 {} {} {} '{}' {} {} 2>&1",
                                   (dir / "validate.py").string(), (dir / "openapi.json").string(),
                                   (dir / "reply.json").string(), route, method, status);
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "python3 cannot be run";
  std::string output;
  char buffer[4096];
  while (std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, read);
  pclose(pipe);
  return output;
}

}  // namespace zarno::server::testing
