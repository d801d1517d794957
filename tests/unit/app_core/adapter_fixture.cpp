#include "adapter_fixture.h"

#include <dlfcn.h>
#include <wx/app.h>

#include "core/engine_api.h"
#include "settings/settings_config.h"

FakeEngine* LoadFakeEngineState() {
    // The same library the adapter binds: dlopen hands out the loaded copy.
    static void* handle =
        dlopen(ResolveEngineLibraryPath(FAKE_ENGINE_FILE_NAME).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return nullptr;
    auto state = reinterpret_cast<FakeEngine* (*)()>(dlsym(handle, "fake_engine_state"));
    return state ? state() : nullptr;
}

void AdapterTest::SetUp() {
    CreateSettingsConfig("Test Phone", "Test Vendor", m_home.Files());
    ASSERT_TRUE(g_settings.Init(m_table.data()));
    m_engine = LoadFakeEngineState();
    ASSERT_NE(m_engine, nullptr);
    m_engine->Reset();
    m_brand = {{"ENGINE_DLL_NAME", FAKE_ENGINE_FILE_NAME},
               {"USER_AGENT", "Test Agent"},
               {"VERSION_NO", "2.1"},
               {"BUILD_NO", "77"}};
    SetVoipHandler(std::make_unique<spVoipHandler>([this](const wxString& key) {
        const auto it = m_brand.find(key);
        return it == m_brand.end() ? wxString() : it->second;
    }));
}

void AdapterTest::TearDown() {
    RunPendingEvents();
    DeleteVoipHandler();
    DeleteGuiSignals();
    g_settings.Reset();
    DestroySettingsConfig();
}

void AdapterTest::RunPendingEvents() {
    if (wxAppConsole* app = wxAppConsole::GetInstance()) app->ProcessPendingEvents();
}

void AdapterTest::LogIn() {
    ASSERT_TRUE(Handler().Init());
    Handler().SetAccountNumber("1001");
    Handler().SetPassword("4321");
    Handler().QueryAccountBalance();
    const int query_id = Handler().GetBalanceQueryId();
    Engine().queued.push_back([query_id](VrxCallListener& listener) {
        VrxBalanceEvent event{};
        event.query_id = query_id;
        event.balance = 1234;
        event.currency = "USD";
        event.display_mask = "#,##0.00";
        event.account = "acct-1001";
        event.account_status = "active";
        listener.OnBalanceQueryResult(listener.context, query_id, &event);
    });
    Engine().notify();
    RunPendingEvents();
    ASSERT_EQ(Handler().GetUserName(), "acct-1001");
    Handler().SetLoggedIn(true);
}

std::vector<FakeEngine::ConfigWrite> AdapterTest::ConfigWrites(int id) {
    std::vector<FakeEngine::ConfigWrite> writes;
    for (const auto& write : Engine().config_writes)
        if (write.id == id) writes.push_back(write);
    return writes;
}
