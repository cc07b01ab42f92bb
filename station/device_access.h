#pragma once

#include <string>

namespace uartburn::station {

// What a user refused by a device's permissions can do about it: join the group that has read
// and write access to it, or, where no group has, give it one (one implementation per system).
std::string PermissionAdvice(const std::string& device);

}  // namespace uartburn::station
