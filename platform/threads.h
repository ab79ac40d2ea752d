// Threads beside the program's thread. They take no signal sent to the
// process: termination, the terminal's size and keys, a child's end all
// belong to the program's thread, whose handlers (the terminal's restore,
// the removal of files still being made) rely on what that thread holds
// back at the moment. Faults a thread causes itself (SIGSEGV, SIGBUS and
// the like) still reach it.
#pragma once

#include <functional>
#include <thread>

namespace kalvost::host {

// Runs body on a new thread with every asynchronous signal blocked.
std::thread StartQuietThread(std::function<void()> body);

}  // namespace kalvost::host
