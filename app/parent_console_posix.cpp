#include "app/parent_console.h"

namespace uartburn {

void UseParentConsole() {}

}  // namespace uartburn
