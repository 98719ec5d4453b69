// The hook thread: a thread of the hook library with its own message loop, on which the
// low-level keyboard hook, the engine and the engine's decision timer live, so that nothing the
// program's window thread does can delay a keystroke.
#pragma once

#include "block/layout_block.h"

namespace hotaru {

// Starts the thread (when it does not run) converting with `block`, which may be null (every
// key then passes); returns once the thread has installed its hook, or has tried to and will
// retry.
void start_hook_thread(const LayoutBlock* block);
// Decides whatever is pending, removes the hook and ends the thread (when it runs); returns
// once the thread has ended.
void stop_hook_thread();

// For the end-to-end tests only: the hook thread removes its hook without forgetting it, as
// Windows does with a hook it has dropped, so the tests can watch the library put it back.
void drop_hook_unnoticed();

} // namespace hotaru
