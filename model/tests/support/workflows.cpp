/*
 * Spells out the "focused" workflow by hand, so that tests can compare the built-in one with it.
 */
#include "model/tests/support/workflows.hpp"

namespace zarno::model::testing {

// Members left out take the defaults of View; requests is the one view with a query and the one
// not marked routable.
Workflow focused() {
  return {.name = "focused",
          .label = "Focused",
          .views = {{.name = "inbox", .label = "Inbox", .icon = "inbox", .routable = true},
                    {.name = "reading", .label = "Reading", .icon = "feed", .routable = true},
                    {.name = "records", .label = "Records", .icon = "paper", .routable = true},
                    {.name = "requests",
                     .label = "Requests",
                     .icon = "shield",
                     .q = "dir:received verdict:pending -role:trash -role:junk"}},
          .operations = {Operation::screen, Operation::route, Operation::delete_}};
}

}  // namespace zarno::model::testing
