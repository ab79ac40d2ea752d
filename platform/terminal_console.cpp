// Placeholder until the terminal console lands.
#include <memory>

#include "platform/console_host.h"

namespace kalvost::host {
std::unique_ptr<ConsoleBackend> MakeTerminalConsole() { return nullptr; }
void ClearTerminal() {}
}  // namespace kalvost::host
