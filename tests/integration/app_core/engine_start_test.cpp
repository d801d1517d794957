/*
 * Tests that start and stop the real engine library through the program's VoIP handler. The
 * fixture's SetUp creates the settings config in a temporary home and installs the handler, and
 * TearDown deletes it all in reverse order. Each test must call Init and Terminate itself. One
 * test holds a UDP port, so a fixed range made of just that port is busy, and checks that Init
 * falls back to automatic ports and shows a message. The other checks that ProcessEvents succeeds
 * only between Init and Terminate.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wx/app.h>

#include "core/gui_signals.h"
#include "core/string_resource.h"
#include "core/voip_handler.h"
#include "settings/setting_schema.h"
#include "settings/settings_store.h"
#include "temp_home.h"

namespace {

// A UDP port held by the test, so that a range of just this port is full.
class HeldPort {
  public:
    HeldPort() {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        // With the zeroed address and port 0, the system picks a free port; getsockname then reads
        // back which one it chose.
        bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    // The socket stays bound until destruction, so the port remains busy for the life of the
    // object.
    ~HeldPort() { close(m_fd); }
    int port() const { return m_port; }

  private:
    int m_fd = -1;
    int m_port = 0;
};

class RealEngine : public ::testing::Test {
  protected:
    void SetUp() override {
        CreateSettingsConfig("Test Phone", "Test Vendor", m_home.Files());
        ASSERT_TRUE(g_settings.Init(m_table.data()));
        SetVoipHandler(std::make_unique<spVoipHandler>([](const wxString& key) {
            if (key == "ENGINE_DLL_NAME") return wxString(REAL_ENGINE_PATH);
            if (key == "USER_AGENT") return wxString("Test Agent");
            return wxString();
        }));
    }
    void TearDown() override {
        DeleteVoipHandler();
        DeleteGuiSignals();
        DeleteStringResource();
        g_settings.Reset();
        DestroySettingsConfig();
    }

    TempHome m_home;
    std::array<spSettingDef, kSettingCount + 1> m_table = g_setting_defs;
};

TEST_F(RealEngine, FullPortRangeFallsBackToAutomaticPorts) {
    HeldPort held;
    std::vector<wxString> shown;
    GetVoipHandler().SetMessagePresenter(
        [&](const wxString& text, long) { shown.push_back(text); });
    GetStringResource().Set("ID_STR_FAILED_TO_ALLOCATE_UDP_PORTS", "Ports busy");
    g_settings.SetBool(SID_AUTO_PORT_ASSIGNMENT, false);
    // Both ends of the range are the one held port, so the range has no free port for the engine.
    g_settings.SetInt(SID_CONTROL_UDP_PORT, held.port());
    g_settings.SetInt(SID_CONTROL_UDP_PORT2, held.port());

    ASSERT_TRUE(GetVoipHandler().Init());
    bool automatic = false;
    // Init has switched automatic assignment on, but the stored port keeps its configured value.
    g_settings.GetBool(SID_AUTO_PORT_ASSIGNMENT, automatic);
    EXPECT_TRUE(automatic);
    long stored = 0;
    g_settings.GetInt(SID_CONTROL_UDP_PORT, stored);
    EXPECT_EQ(stored, held.port());
    // The message reaches the presenter through a pending event, so the events are processed
    // before shown is checked.
    if (wxAppConsole* app = wxAppConsole::GetInstance()) app->ProcessPendingEvents();
    EXPECT_EQ(shown, (std::vector<wxString>{"Ports busy"}));

    EXPECT_FALSE(GetVoipHandler().GetMacAddress().empty());
    EXPECT_TRUE(GetVoipHandler().Terminate());
}

TEST_F(RealEngine, StartsAndStopsWithTheConfiguredPorts) {
    ASSERT_TRUE(GetVoipHandler().Init());
    EXPECT_EQ(GetVoipHandler().GetEngine().ProcessEvents(), 0);
    EXPECT_TRUE(GetVoipHandler().Terminate());
    // After Terminate, the engine is still reachable but reports VRX_ERR_NOT_INITIALIZED.
    EXPECT_EQ(GetVoipHandler().GetEngine().ProcessEvents(), VRX_ERR_NOT_INITIALIZED);
}

}  // namespace
