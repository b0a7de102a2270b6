// KVTRACK, the main procedure: the opening text, the pause, and the main menu loop.
#pragma once

#include "app/program.h"

namespace kv {

// Runs until the choice that ends the run ("EXIT TO DOS") is picked; a fatal stop or a signal
// ends it with ProgramEnd instead.
void KVTRACK(Program& program);

// KVTRACK's caller: runs it, then closes every file while the run can still report a failure
// of that last close (a stop on a full disk, ABORT at the disk prompt), and gives the exit
// status: 0, or the status the run ended with. A stop at the close outweighs how the run ended.
int run_kvtrack(Program& program);

}  // namespace kv
