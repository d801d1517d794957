#pragma once

#include <string>

namespace telvane {

// Lower-case hex of the first Ethernet adapter's hardware address whose
// bytes are not all zero; "ffffffffffff" when there is none.
std::string InstanceIdFromAdapters();

// Writes "Module loaded at 0x... is <path> version <text>" for each object
// loaded in the process (at most 200).
void LogLoadedModules();

// Version text of a shared object from its file name ("libfoo.so.1.2.0" ->
// "1.2"): trailing zero parts left out, "none" without numbers.
std::string ModuleVersionText(const std::string& path);

}  // namespace telvane
