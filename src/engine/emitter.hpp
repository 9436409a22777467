#pragma once

#include "ravu/core/runtime/events.hpp"

// The process-wide copy of the framework's event emitter, through which the windows listen for
// lifecycle, push and notification events.
namespace zarno::app {

// Fills the slot once; false, keeping the first emitter, when it was filled already. Called by
// the command registration while the framework starts.
bool set_emitter(ravu::runtime::EventEmitter emitter);

// The emitter once it is set, else null. Any thread; the emitter lives to the end of the process.
const ravu::runtime::EventEmitter* emitter();

}  // namespace zarno::app
