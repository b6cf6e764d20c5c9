// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

// What tells one run of a program on this machine from every other: the boot,
// the process-number namespace, the process's number and its start time, as
// "BOOT-NAMESPACE-PID-START". A file whose name carries it tells a later run
// whose it is, and whether that run is over. Nothing when /proc can't tell.
std::optional<std::string> RunStampOf(pid_t process);
std::optional<std::string> RunStamp(); // this process's

// Whether the run of `stamp` is over for sure: it ran in this boot and this
// namespace, and its process is gone or its number is another process's now.
// False whenever that can't be proved: another boot, which may be another
// machine's on a shared disk, another namespace, a live run, a malformed stamp.
bool RunIsOver(std::string_view stamp);

// What a run that ended without cleaning up (SIGKILL, a crash) may leave.
enum class LeftBehind {
    Files,   // its hidden temporaries: plain files
    Folders, // its scratch folders, which hold only folders and links once it is gone
};

// Removes what over runs left in `folder` under a name of `prefix`, a stamp,
// "-" and anything: only the user's own, never through a link, and a folder
// only when nothing but folders and links is in it. Nothing else is touched.
void RemoveLeftByOverRuns(const std::string &folder, std::string_view prefix, LeftBehind kind);
// The same in the folder open as `folder`, which stays open.
void RemoveLeftByOverRuns(int folder, std::string_view prefix, LeftBehind kind);
