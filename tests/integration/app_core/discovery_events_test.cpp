// The program's adapter over the real engine writes each peer that the
// engine's service discovery reports into its trace log. The peer is
// announced with avahi-publish on the test's own namespaced network.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <wx/app.h>
#include <wx/init.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "core/gui_signals.h"
#include "core/string_resource.h"
#include "core/voip_handler.h"
#include "peers/mdns_network.h"
#include "settings/setting_schema.h"
#include "settings/settings_store.h"
#include "temp_home.h"
#include "trace/trace_log.h"
#include "trace_test_support.h"

namespace {

using namespace std::chrono_literals;

TEST(ProgramDiscovery, ReportedPeersReachTheTraceLog) {
    if (const std::string why = peers::EnterPrivateLocalNetwork(); !why.empty())
        GTEST_SKIP() << "no private test network: " << why;
    setenv("VOICEKIT_AUDIO_DEVICE", "null", 1);
    // The console app instance is created before the toolkit is initialised so that the wait
    // loop's GetInstance() is not null when it processes pending events.
    wxAppConsole::SetInstance(new wxAppConsole);
    wxInitializer toolkit;
    ASSERT_TRUE(toolkit.IsOk());
    peers::MdnsNetwork network;
    // The returned handle is held for the whole test so the peer stays announced; its name, desc
    // and port 5904 reappear in the expected trace line.
    auto carol = network.Publish("carol", "_vdclient._udp", 5904,
                                 {"name=carol", "client=yes", "desc=front desk"});

    TempHome home;
    // g_settings.Init is given a pointer into this local copy of the definitions, so the copy must
    // outlive every settings call below.
    std::array<spSettingDef, kSettingCount + 1> table = g_setting_defs;
    CreateSettingsConfig("Test Phone", "Test Vendor", home.Files());
    ASSERT_TRUE(g_settings.Init(table.data()));
    g_settings.SetBool(SID_AUTO_PORT_ASSIGNMENT, true);
    TempFolder logs;
    // The log is opened at notice level and written into a temporary folder, and its file path is
    // read only after it is enabled.
    ASSERT_TRUE(g_trace_log.Init("GUI", TRACE_VOIP, TRACE_LEVEL_NOTICE));
    ASSERT_TRUE(g_trace_log.SetDirectory(logs.Path()));
    ASSERT_TRUE(g_trace_log.Enable(true));
    const std::string log_file = g_trace_log.FilePath();

    // Only ENGINE_DLL_NAME resolves, to the real engine; every other key the handler asks for gets
    // an empty string.
    SetVoipHandler(std::make_unique<spVoipHandler>([](const wxString& key) {
        if (key == "ENGINE_DLL_NAME") return wxString(REAL_ENGINE_PATH);
        return wxString();
    }));
    ASSERT_TRUE(GetVoipHandler().Init());
    const std::uint8_t on = 1;
    // Discovery is switched on only after Init, as a one-byte value; a return of 0 means the
    // engine accepted it.
    ASSERT_EQ(GetVoipHandler().GetEngine().SetConfig(VRX_PARAM_DISCOVERY_ON, &on, 1), 0);

    const std::string expected =
        "Rendezvous status: add=true, name=\"carol\", description=\"front desk\", "
        "address=\"10.77.0.1\", port=5904";
    std::string text;
    // Pending toolkit events are processed before each re-read, then the whole file is decoded
    // again every 20 ms until the line appears or 20 s pass.
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (text.find(expected) == std::string::npos && std::chrono::steady_clock::now() < end) {
        wxAppConsole::GetInstance()->ProcessPendingEvents();
        std::this_thread::sleep_for(20ms);
        text = DecipherTraceFile(log_file);
    }
    EXPECT_NE(text.find(expected), std::string::npos) << text;

    // Teardown runs in reverse: the engine stops before its handler is deleted, and settings are
    // reset before their config is destroyed.
    EXPECT_TRUE(GetVoipHandler().Terminate());
    DeleteVoipHandler();
    DeleteGuiSignals();
    DeleteStringResource();
    g_trace_log.Enable(false);
    g_settings.Reset();
    DestroySettingsConfig();
}

}  // namespace
