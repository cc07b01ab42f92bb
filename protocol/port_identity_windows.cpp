#include <windows.h>
// After windows.h, which it needs.
#include <setupapi.h>

#include <initguid.h>
// After initguid.h, so that the class GUID is defined here.
#include <devguid.h>

#include "protocol/port_identity.h"
#include "protocol/usb_instance_id.h"
#include "protocol/win32_serial_port.h"

namespace uartburn {
namespace {

constexpr DWORD MaxDevices = 1024;
constexpr DWORD MaxTextChars = 512;

std::string Narrow(const wchar_t* text) {
  std::string out;
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 1) return out;
  out.resize(static_cast<std::size_t>(bytes));
  WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], bytes, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(bytes - 1));
  return out;
}

// "COM12" from "\\.\COM12".
std::string DevicePortName(HDEVINFO devices, SP_DEVINFO_DATA& device) {
  HKEY key = SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
  if (key == INVALID_HANDLE_VALUE) return "";
  wchar_t name[MaxTextChars] = {};
  DWORD bytes = sizeof name - sizeof(wchar_t);
  DWORD type = 0;
  const LONG status =
      RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &bytes);
  RegCloseKey(key);
  return status == ERROR_SUCCESS && type == REG_SZ ? Win32PortKey(Narrow(name)) : "";
}

std::optional<std::string> DeviceText(HDEVINFO devices, SP_DEVINFO_DATA& device, DWORD property) {
  wchar_t text[MaxTextChars] = {};
  if (!SetupDiGetDeviceRegistryPropertyW(devices, &device, property, nullptr,
                                         reinterpret_cast<BYTE*>(text),
                                         sizeof text - sizeof(wchar_t), nullptr)) {
    return std::nullopt;
  }
  const std::string narrow = Narrow(text);
  if (narrow.empty()) return std::nullopt;
  return narrow;
}

}  // namespace

// From SetupAPI's view of the ports class; what it does not know stays unknown.
PortIdentity IdentifyPort(const std::string& device, const HostRoot&) {
  PortIdentity id;
  // A bare port name is no file: records name the system's device for it (\\.\COM3), which a
  // record's reader cannot mistake for a path under the folder the station ran in.
  id.device = device.find_first_of("\\/:") == std::string::npos ? Win32DevicePath(device) : device;
  const std::string wanted = Win32PortKey(device);
  HDEVINFO devices = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
  if (devices == INVALID_HANDLE_VALUE) return id;
  for (DWORD index = 0; index < MaxDevices; ++index) {
    SP_DEVINFO_DATA info{};
    info.cbSize = sizeof info;
    if (!SetupDiEnumDeviceInfo(devices, index, &info)) break;
    if (DevicePortName(devices, info) != wanted) continue;
    wchar_t instance[MaxTextChars] = {};
    if (SetupDiGetDeviceInstanceIdW(devices, &info, instance, MaxTextChars - 1, nullptr)) {
      const UsbInstanceId usb = ParseUsbInstanceId(Narrow(instance));
      id.usbVidPid = usb.vidPid;
      id.usbSerial = usb.serial;
    }
    id.description = DeviceText(devices, info, SPDRP_DEVICEDESC);
    if (const auto location = DeviceText(devices, info, SPDRP_LOCATION_INFORMATION)) {
      id.usbLocation = location;
    }
    break;
  }
  SetupDiDestroyDeviceInfoList(devices);
  return id;
}

}  // namespace uartburn
