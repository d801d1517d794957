/*
 * Looks up an engine status code's log name, with a fixed text when unknown.
 */
#include "core/result_codes.h"

#include "result_code_names.h"

const char* GetResultCodeName(int code) {
    const char* name = ResultCodeName(code);
    return name ? name : "Unknown Code";
}
