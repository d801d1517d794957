/*
 * Loads the engine library with dlopen and fills the QelSipEngine function table slot by slot,
 * using the symbol named after each slot's export ordinal. A slot whose symbol is absent stays
 * null; Invoke turns that into SP_ERR_ENGINE_FUNCTION_MISSING, and IsBound reads the same table.
 */
#include "core/engine_api.h"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <system_error>

// The slots are written as raw pointer-sized entries, which only works if the struct holds nothing
// but function pointers.
static_assert(sizeof(QelSipEngine) == spEngineApi::kSlotCount * sizeof(void (*)()),
              "the interface is one entry point per slot");

#define SP_SLOT_ORDINAL(slot, operation, ordinal) ordinal,
const std::array<int, spEngineApi::kSlotCount> spEngineApi::kSlotOrdinals = {
    VRX_INTERFACE_SLOTS(SP_SLOT_ORDINAL)};
#undef SP_SLOT_ORDINAL

void spEngineApi::LibraryCloser::operator()(void* handle) const {
    dlclose(handle);
}

std::string ResolveEngineLibraryPath(const std::string& library_file_name) {
    // A name that contains a slash is a path and is used as given.
    if (library_file_name.find('/') != std::string::npos) return library_file_name;
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const auto beside_program = program.parent_path() / library_file_name;
        if (std::filesystem::is_regular_file(beside_program, error)) return beside_program.string();
    }
    // dlopen searches the system's library paths for a name without a slash,
    // never the current folder.
    return library_file_name;
}

spEngineApi::spEngineApi(const std::string& library_file_name) {
    if (library_file_name.empty()) return;
    void* handle =
        dlopen(ResolveEngineLibraryPath(library_file_name).c_str(), RTLD_NOW | RTLD_LOCAL);
    // Without a library every slot stays null from m_engine{}, so each operation answers the
    // missing-function error.
    if (handle == nullptr) return;
    m_library.reset(handle);
    auto* slots = reinterpret_cast<unsigned char*>(&m_engine);
    for (int slot = 0; slot < kSlotCount; ++slot) {
        // A slot whose ordinal is N is looked up as the symbol telvane_ord_N.
        const std::string name = "telvane_ord_" + std::to_string(kSlotOrdinals[slot]);
        void* entry = dlsym(handle, name.c_str());
        // The void* from dlsym is copied byte for byte into the function-pointer slot, slot *
        // sizeof(void*) bytes into the struct.
        std::memcpy(slots + slot * sizeof(void*), &entry, sizeof(void*));
    }
}

spEngineApi::~spEngineApi() = default;

bool spEngineApi::IsBound(int slot) const {
    if (slot < 0 || slot >= kSlotCount) return false;
    void* entry = nullptr;
    std::memcpy(&entry, reinterpret_cast<const unsigned char*>(&m_engine) + slot * sizeof(void*),
                sizeof(void*));
    return entry != nullptr;
}
