#pragma once

#include <dlfcn.h>

#include <mutex>

// Points function at the entry point name of a library opened with dlopen;
// false when the library has no such entry point.
template <typename Function>
bool BindSymbol(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// The table of a library's entry points that load fills, on the first call
// only, and kept; null when load failed.
template <typename Table, bool (*load)(Table&)>
const Table* LoadOnce() {
    static Table table{};
    static bool loaded = false;
    static std::once_flag once;
    std::call_once(once, [] { loaded = load(table); });
    return loaded ? &table : nullptr;
}
