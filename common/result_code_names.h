#pragma once

// The names of the engine's status and result codes (VRX_...), one table
// for the engine's own trace lines and the program's log lines. Null for a
// code the engine does not define.
const char* ResultCodeName(int code);
