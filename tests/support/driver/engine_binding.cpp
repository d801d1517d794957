/*
 * Opens the engine library by file name and looks up each numbered ordinal symbol, 1 to 93, into a
 * table indexed by number. A name that does not resolve stays null. A failed open keeps the
 * dlerror text and binds nothing.
 */
#include "engine_binding.h"

#include <dlfcn.h>

namespace driver {

EngineBinding::EngineBinding(const std::string& library) {
    // RTLD_NOW resolves all of the library's symbols here, so an unresolved dependency fails the
    // open rather than a later call.
    m_handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* message = dlerror();
        m_error = message ? message : "dlopen failed";
        return;
    }
    for (int number = 1; number <= 93; ++number) {
        const std::string name = "telvane_ord_" + std::to_string(number);
        m_ordinals[number] = dlsym(m_handle, name.c_str());
    }
}

EngineBinding::~EngineBinding() {
    if (m_handle) dlclose(m_handle);
}

int EngineBinding::bound_count() const {
    int count = 0;
    // The result ranges from 0 to 93.
    for (int number = 1; number <= 93; ++number) count += m_ordinals[number] != nullptr;
    return count;
}

}  // namespace driver
