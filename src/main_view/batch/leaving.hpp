#pragma once

#include <cstdint>
#include <optional>

#include "model/src/workflow_response.hpp"
#include "src/main_view/state.hpp"

// The rows of senders whose verb is on its way or newly settled, kept out of the pages that land
// meanwhile: a page read before the verb reached the service still holds them. Functions of the
// window state, called with it locked by the caller.
namespace zarno::main_view {

// After a page of the load of `generation` landed: releases the verbs settled before that load
// began, with the rows they kept out, and takes the rows that the others take out of the page,
// letting the selection follow.
void keep_senders_out(MainState& state, const std::optional<model::WorkflowResponse>& workflow,
                      std::uint64_t generation);

// The verb `id` has been answered: settled at the list generation now when it was done for any
// of its senders, else forgotten with the rows it kept out.
void senders_settled(MainState& state, std::uint64_t id, bool done);

}  // namespace zarno::main_view
