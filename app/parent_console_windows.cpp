#include <windows.h>

#include <cstdio>

#include "app/parent_console.h"

namespace uartburn {

void UseParentConsole() {
  // Output redirected to a file or pipe already has somewhere to go.
  if (GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) != FILE_TYPE_UNKNOWN) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;  // started from Explorer: no console
  std::freopen("CONOUT$", "w", stdout);
  std::freopen("CONOUT$", "w", stderr);
}

}  // namespace uartburn
