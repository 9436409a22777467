#pragma once

#include "model/src/workflow.hpp"

namespace zarno::model::testing {

// The built-in workflow "focused".
Workflow focused();

}  // namespace zarno::model::testing
