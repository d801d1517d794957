#pragma once

namespace telvane::trace {

// Names of statuses in the engine's own lines; 9, 17, 18 and unknown values
// are "?".
const char* StatusName(int status);

}  // namespace telvane::trace
