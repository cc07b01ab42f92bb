#pragma once

class QProcess;

namespace uartburn::station {

// A hook and whatever it starts (a shell's commands) are ended together on a timeout, so that
// no part of a hung hook lingers board after board.
// Before the process starts.
void StartHookAsGroup(QProcess& process);
// Kills the hook and, where the system allows, everything it started.
void KillHookGroup(QProcess& process);

}  // namespace uartburn::station
