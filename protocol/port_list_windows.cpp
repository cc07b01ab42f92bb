#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "protocol/port_list.h"
#include "protocol/win32_error.h"
#include "protocol/win32_serial_port.h"

namespace uartburn {

const char ExtraPortsSeparator = ';';

namespace {

// The window's start-up test looks at these; the system's list adds the rest.
constexpr int LastProbedCom = 15;
// Bounds on what the registry may hold.
constexpr DWORD MaxRegistryPorts = 1024;
constexpr DWORD MaxValueChars = 256;

// The port number of "COM12"; 0 for anything else.
int ComNumber(const std::string& name) {
  if (name.size() < 4 || name.size() > 8) return 0;
  if ((name[0] != 'C' && name[0] != 'c') || (name[1] != 'O' && name[1] != 'o') ||
      (name[2] != 'M' && name[2] != 'm')) {
    return 0;
  }
  int n = 0;
  for (std::size_t i = 3; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

// The numbers of the ports in HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, where every serial driver
// enters its ports: reading it opens none of them.
std::vector<int> RegisteredComNumbers() {
  std::vector<int> numbers;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE,
                    &key) != ERROR_SUCCESS) {
    return numbers;  // no serial driver has started: no ports
  }
  for (DWORD index = 0; index < MaxRegistryPorts; ++index) {
    wchar_t valueName[MaxValueChars];
    DWORD nameChars = MaxValueChars;
    wchar_t data[MaxValueChars] = {};
    DWORD dataBytes = sizeof data - sizeof(wchar_t);  // room for a missing terminator
    DWORD type = 0;
    const LONG status = RegEnumValueW(key, index, valueName, &nameChars, nullptr, &type,
                                      reinterpret_cast<BYTE*>(data), &dataBytes);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS || type != REG_SZ) continue;  // too long or not a name
    std::string name;
    for (const wchar_t* c = data; *c && name.size() < 16; ++c) {
      name += *c < 128 ? static_cast<char>(*c) : '?';
    }
    const int n = ComNumber(name);
    if (n > 0 && std::find(numbers.begin(), numbers.end(), n) == numbers.end()) {
      numbers.push_back(n);
    }
  }
  RegCloseKey(key);
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

PortEntry ComEntry(int n) {
  const std::string name = "COM" + std::to_string(n);
  return {name, Win32DevicePath(name)};
}

}  // namespace

bool IsPortAvailable(const std::string& name) {
  HANDLE handle =
      CreateFileW(WideFromUtf8(Win32DevicePath(name)).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                  nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    return true;
  }
  // Refused yet there: held by another program.
  return Win32OpenFailure(name, GetLastError()).kind() == PortError::Kind::HeldByOther;
}

std::vector<PortEntry> ListPorts(PortListing listing) {
  std::vector<PortEntry> ports;
  const std::vector<int> registered = RegisteredComNumbers();
  if (listing == PortListing::Probe) {
    for (int n = 1; n <= LastProbedCom; ++n) {
      if (IsPortAvailable("COM" + std::to_string(n))) ports.push_back(ComEntry(n));
    }
  } else {
    for (int n : registered) {
      if (n <= LastProbedCom) ports.push_back(ComEntry(n));
    }
  }
  // USB adapters get numbers above 15, where the start-up test does not look.
  for (int n : registered) {
    if (n > LastProbedCom) ports.push_back(ComEntry(n));
  }
  for (PortEntry& extra : ExtraPorts()) ports.push_back(std::move(extra));
  return ports;
}

}  // namespace uartburn
