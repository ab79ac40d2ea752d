/*
 * Defines the shared shell state and its reset to defaults.
 */
#include "run/shell_state.h"

namespace kalvost {

ShellState shell;

void ResetShellState() { shell = ShellState{}; }

}  // namespace kalvost
