// KVTRACK, the main procedure: the opening text, the pause, and the main menu loop.
#pragma once

#include "app/program.h"

namespace kv {

// Runs to choice 5 ("EXIT TO DOS"); a fatal stop or a signal ends it with ProgramEnd instead.
void KVTRACK(Program& program);

}  // namespace kv
