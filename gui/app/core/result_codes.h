#pragma once

// Result of an engine operation whose entry point the binding could not find.
constexpr int SP_ERR_ENGINE_FUNCTION_MISSING = -3000;

// The name of an engine status code for log lines; "Unknown Code" for any
// code the engine does not define (the binding's -3000 included).
const char* GetResultCodeName(int code);
