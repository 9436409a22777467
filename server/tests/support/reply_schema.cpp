/*
 * Checks a reply body against the schema an OpenAPI document gives for its route, method and
 * status. The inputs and a Python script go into a temporary folder, and the script's output is
 * the result: "valid" is printed only after validation has passed.
 */
#include "server/tests/support/reply_schema.hpp"

#include <format>
#include <fstream>

#include "platform/tests/support/child.hpp"
#include "platform/tests/support/temp_dir.hpp"

namespace zarno::server::testing {
namespace {

// The document's components are placed at the root of the wrapped schema so that references into
// them resolve. A status without an entry of its own falls back to "default".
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
  // The order must match the script's sys.argv indexes: document, reply, route, method, status.
  auto ran =
      platform::run_collecting({"python3", (dir / "validate.py").string(),
                                (dir / "openapi.json").string(), (dir / "reply.json").string(),
                                std::string(route), std::string(method), std::to_string(status)},
                               {}, {1, 2});
  return ran ? ran->output : "python3 cannot be run";
}

}  // namespace zarno::server::testing
