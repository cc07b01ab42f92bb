#pragma once

namespace uartburn {

// Where the window program was started from a console, its --version and --help text goes
// there. On Windows a window program has no console of its own, so it attaches to its
// parent's; elsewhere standard output is the terminal already and this does nothing.
void UseParentConsole();

}  // namespace uartburn
