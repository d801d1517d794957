/*
 * Tests how spEngineApi binds the engine library's exports by ordinal into numbered slots. Against
 * the real library every slot binds. Against the fake engine, only its exported ordinals bind, and
 * calls through unbound slots answer SP_ERR_ENGINE_FUNCTION_MISSING, which GetResultCodeName does
 * not name. A library that cannot be loaded leaves every call failing the same way, and a bare
 * file name is never looked up in the current folder.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "core/engine_api.h"

namespace {

// The ordinals the recording stand-in exports: the operations the program calls.
const int kFakeOrdinals[] = {2, 3, 81, 6, 7, 11, 15, 92, 37, 41, 83, 84, 53, 54, 55, 88, 58, 60};

// A slot is expected to be bound exactly when its ordinal appears in kFakeOrdinals.
bool FakeExports(int ordinal) {
    for (int exported : kFakeOrdinals)
        if (exported == ordinal) return true;
    return false;
}

TEST(EngineBinding, RealLibraryBindsEverySlot) {
    spEngineApi api(REAL_ENGINE_PATH);
    ASSERT_TRUE(api.IsLoaded());
    for (int slot = 0; slot < spEngineApi::kSlotCount; ++slot)
        EXPECT_TRUE(api.IsBound(slot)) << slot;
    // Bound, but the engine is not started: its own answer comes back.
    EXPECT_EQ(api.ProcessEvents(), VRX_ERR_NOT_INITIALIZED);
    // The engine's own not-supported answer shows that the bound function was actually reached.
    EXPECT_EQ(api.Invoke<&QelSipEngine::NotSupportedA>(1, 2), VRX_ERR_NOT_SUPPORTED);
}

TEST(EngineBinding, MissingOrdinalsAnswerMinus3000) {
    spEngineApi api(FAKE_ENGINE_FILE_NAME);  // bare name: found beside the program
    ASSERT_TRUE(api.IsLoaded());
    for (int slot = 0; slot < spEngineApi::kSlotCount; ++slot)
        EXPECT_EQ(api.IsBound(slot), FakeExports(spEngineApi::kSlotOrdinals[slot])) << slot;
    EXPECT_EQ(api.Invoke<&QelSipEngine::SetSipMessageCallback>(nullptr),
              SP_ERR_ENGINE_FUNCTION_MISSING);
    EXPECT_EQ(api.Invoke<&QelSipEngine::Hold>(5), SP_ERR_ENGINE_FUNCTION_MISSING);
    EXPECT_STREQ(GetResultCodeName(api.Invoke<&QelSipEngine::Hold>(5)), "Unknown Code");
    // SetConfig is among the fake's exports, and the fake answers 0 to every write.
    EXPECT_EQ(api.SetConfig(VRX_PARAM_USER_AGENT, "x", 1), 0);
}

TEST(EngineBinding, NoLibraryFailsCleanly) {
    // An empty name, a bare name that cannot be found and an absolute path that does not exist all
    // end unloaded.
    for (const char* name : {"", "libno_such_engine.so", "/nonexistent/libtelvane.so"}) {
        spEngineApi api(name);
        EXPECT_FALSE(api.IsLoaded());
        EXPECT_EQ(api.Init(nullptr), SP_ERR_ENGINE_FUNCTION_MISSING) << name;
        EXPECT_EQ(api.Terminate(), SP_ERR_ENGINE_FUNCTION_MISSING);
        EXPECT_STREQ(GetResultCodeName(api.Init(nullptr)), "Unknown Code");
    }
}

TEST(EngineBinding, CurrentFolderIsNeverSearched) {
    namespace fs = std::filesystem;
    // Adding the process id keeps concurrent test runs from sharing a folder.
    const fs::path folder = fs::temp_directory_path() / ("engine-cwd-" + std::to_string(getpid()));
    fs::create_directories(folder);
    fs::copy_file(ResolveEngineLibraryPath(FAKE_ENGINE_FILE_NAME), folder / "libcwd_engine.so",
                  fs::copy_options::overwrite_existing);
    const fs::path previous = fs::current_path();
    // After this change the copied library sits in the current folder, the only place a bare-name
    // lookup could find it.
    fs::current_path(folder);
    {
        spEngineApi api("libcwd_engine.so");
        EXPECT_FALSE(api.IsLoaded());
        spEngineApi by_path("./libcwd_engine.so");  // an explicit path is the caller's choice
        EXPECT_TRUE(by_path.IsLoaded());
    }
    // The inner block has already ended both objects' lifetimes before the old folder is restored
    // and the copy removed.
    fs::current_path(previous);
    fs::remove_all(folder);
}

}  // namespace
