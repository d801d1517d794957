#include "trace/status_names.h"

#include "result_code_names.h"

namespace telvane::trace {

const char* StatusName(int status) {
    // The engine's own lines leave busy and the two later statuses unnamed.
    const bool named = status >= 0 && status <= 16 && status != 9;
    const char* name = named ? ResultCodeName(status) : nullptr;
    return name ? name : "?";
}

}  // namespace telvane::trace
