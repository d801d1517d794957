#pragma once

#include <istream>
#include <string>

#include "engine_binding.h"

namespace driver {

// Runs one script (one command a line) against the bound engine, printing a
// result line per command and an "event ..." line per event. Returns the
// process exit status: 0, or 2 for an unknown command or missing ordinal.
int RunScript(EngineBinding& engine, std::istream& input);

}  // namespace driver
