/*
 * Checks how the VoIP handler sets engine parameters around Init, picks the SIP transport,
 * recovers from a port-range failure and fails without its library. The fake engine records each
 * parameter write, with its numeric id and bytes, in config_writes, and each request by name in
 * calls; ParameterOrder and ConfigWrites read them back. Brand values come from m_brand and user
 * choices from g_settings, both set before Init is called.
 */
#include <gtest/gtest.h>

#include "adapter_fixture.h"
#include "core/string_resource.h"
#include "wx_printers.h"

namespace {

using InitTest = AdapterTest;

// Returns the written parameter ids in write order, with repeats kept.
std::vector<int> ParameterOrder(const FakeEngine& engine) {
    std::vector<int> ids;
    for (const auto& write : engine.config_writes) ids.push_back(write.id);
    return ids;
}

TEST_F(InitTest, SetsParametersAroundTheEngineInit) {
    m_brand["ANNEX_B"] = "1";
    m_brand["ANNEX_A"] = "yes";
    g_settings.SetBool(SID_AUTO_PORT_ASSIGNMENT, false);
    g_settings.SetInt(SID_BANDWIDTH, 5);
    ASSERT_TRUE(Handler().Init());

    // Before Init: user agent, delay voice, annex B, language, codecs, the
    // fixed checks, scrambling, four ports; after it: echo, gain, VAD.
    const std::vector<int> before = {9, 58, 62, 37, 5, 21, 22, 23, 24, 32, 49, 59, 8, 51, 16, 52};
    const std::vector<int> after = {3, 4, 1};
    std::vector<int> expected = before;
    expected.insert(expected.end(), after.begin(), after.end());
    EXPECT_EQ(ParameterOrder(Engine()), expected);  // no 61 ("yes"), no 0 (bandwidth 5)

    const auto& calls = Engine().calls;
    // Init's index in calls equals the number of pre-Init writes, so all of them came before Init;
    // AddListener is the last request.
    const auto init = std::find(calls.begin(), calls.end(), "Init");
    ASSERT_NE(init, calls.end());
    EXPECT_EQ(init - calls.begin(), static_cast<long>(before.size()));
    EXPECT_EQ(calls.back(), "AddListener");

    EXPECT_EQ(ConfigWrites(9)[0].bytes, "Test Agent 2.1.77 SN/");
    EXPECT_EQ(ConfigWrites(62)[0].AsInt(), 1);
    EXPECT_EQ(ConfigWrites(59)[0].AsInt(), 3);  // no CHAOS_SETTING
    EXPECT_EQ(ConfigWrites(22)[0].bytes, "Varnistrale");
    EXPECT_EQ(ConfigWrites(5)[0].bytes, "G729 G723 iLBC PCMU");
    for (int port : {8, 51, 16, 52}) EXPECT_EQ(ConfigWrites(port)[0].AsInt(), 0);
    EXPECT_EQ(ConfigWrites(3)[0].AsInt(), 0);  // echo cancellation off by default
}

TEST_F(InitTest, BrandTransportSelectsTcpOrTlsWithItsCaFile) {
    struct Case {
        const char* transport;
        int stream;
        int secure;
        bool ca_file;
    };
    // The transport name matches in either case; the stream parameter is set for both, while
    // secure and the CA file are set only for TLS.
    for (const Case& c : {Case{"tls", 1, 1, true}, Case{"TCP", 1, 0, false}}) {
        SCOPED_TRACE(c.transport);
        m_brand["SIP_TRANSPORT"] = c.transport;
        m_brand["SIP_TLS_CA_FILE"] = "/etc/service-ca.pem";
        Engine().config_writes.clear();
        ASSERT_TRUE(Handler().Init());
        ASSERT_EQ(ConfigWrites(35).size(), 1u);
        EXPECT_EQ(ConfigWrites(35)[0].AsInt(), c.stream);
        EXPECT_EQ(ConfigWrites(36)[0].AsInt(), c.secure);
        ASSERT_EQ(ConfigWrites(65).size(), c.ca_file ? 1u : 0u);
        if (c.ca_file) {
            EXPECT_EQ(ConfigWrites(65)[0].bytes, "/etc/service-ca.pem");
        }
        Handler().Terminate();
    }
}

TEST_F(InitTest, PortRangeFailureFallsBackToAutomaticPortsOnce) {
    std::vector<std::pair<wxString, long>> shown;
    Handler().SetMessagePresenter(
        [&](const wxString& text, long style) { shown.emplace_back(text, style); });
    GetStringResource().Set("ID_STR_FAILED_TO_ALLOCATE_UDP_PORTS", "Ports busy");
    g_settings.SetBool(SID_AUTO_PORT_ASSIGNMENT, false);
    g_settings.SetInt(SID_CONTROL_UDP_PORT, 5070);
    g_settings.SetInt(SID_CONTROL_UDP_PORT2, 5071);
    // The first Init fails with the port-range error and the retry succeeds.
    Engine().init_results = {VRX_FAILED_TO_ALLOCATE_PORT_IN_RANGE, 0};

    ASSERT_TRUE(Handler().Init());
    EXPECT_EQ(Engine().Count("Init"), 2);
    bool automatic = false;
    g_settings.GetBool(SID_AUTO_PORT_ASSIGNMENT, automatic);
    EXPECT_TRUE(automatic);
    long control_port = 0;
    g_settings.GetInt(SID_CONTROL_UDP_PORT, control_port);
    EXPECT_EQ(control_port, 5070);  // the stored ports stay
    // Parameter 8 is written twice: the stored port for the first Init, then 0 for the automatic
    // retry.
    const auto control_writes = ConfigWrites(8);
    ASSERT_EQ(control_writes.size(), 2u);
    EXPECT_EQ(control_writes[0].AsInt(), 5070);
    EXPECT_EQ(control_writes[1].AsInt(), 0);

    // The message is posted, so it shows only after pending events run, with the text taken from
    // the string resource.
    RunPendingEvents();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, "Ports busy");
    EXPECT_EQ(shown[0].second, wxOK | wxICON_INFORMATION);
    DeleteStringResource();
}

TEST_F(InitTest, SecondPortFailureOrAnyOtherErrorFails) {
    Engine().init_results = {VRX_FAILED_TO_ALLOCATE_PORT_IN_RANGE,
                             VRX_FAILED_TO_ALLOCATE_PORT_IN_RANGE};
    // A second port-range failure ends the retries: two Init attempts and no listener added.
    EXPECT_FALSE(Handler().Init());
    EXPECT_EQ(Engine().Count("Init"), 2);
    EXPECT_EQ(Engine().Count("AddListener"), 0);

    Engine().Reset();
    // Any other error is not retried.
    Engine().init_results = {VRX_ERR_ALREADY_INITIALIZED};
    EXPECT_FALSE(Handler().Init());
    EXPECT_EQ(Engine().Count("Init"), 1);
}

TEST_F(InitTest, WithoutTheLibraryInitFails) {
    m_brand["ENGINE_DLL_NAME"] = "libno_such_engine.so";
    // A fresh handler reads brand keys through this lambda, which returns an empty string for
    // missing keys; it therefore tries the named library, which does not exist.
    SetVoipHandler(std::make_unique<spVoipHandler>([this](const wxString& key) {
        const auto it = m_brand.find(key);
        return it == m_brand.end() ? wxString() : it->second;
    }));
    EXPECT_FALSE(Handler().Init());
    EXPECT_FALSE(Handler().Terminate());
}

TEST_F(InitTest, ParameterSetters) {
    Handler().SetUdpPorts(1000, 70000, 2000, 2001);  // out of range: nothing sent
    EXPECT_TRUE(Engine().config_writes.empty());
    // Echo on writes 2 and then 3, with 3 set to 2; the two bandwidth calls add one write of
    // parameter 0; trace off writes 54 as a single zero byte.
    Handler().SetEchoCancellation(true);
    Handler().SetBandwidth(4);
    Handler().SetBandwidth(2);
    Handler().EnableEngineTrace(false);
    EXPECT_EQ(ParameterOrder(Engine()), (std::vector<int>{2, 3, 0, 54}));
    EXPECT_EQ(ConfigWrites(3)[0].AsInt(), 2);
    EXPECT_EQ(ConfigWrites(54)[0].bytes, std::string(1, '\0'));

    Engine().Reset();
    // Trace on writes a log path containing ENGINE.log to 55, a fixed value to 56 and 54 as a
    // single byte 1.
    Handler().EnableEngineTrace(true);
    ASSERT_EQ(ConfigWrites(55).size(), 1u);
    EXPECT_NE(ConfigWrites(55)[0].bytes.find("ENGINE.log"), std::string::npos);
    EXPECT_EQ(ConfigWrites(56)[0].AsInt(), 26368);
    EXPECT_EQ(ConfigWrites(54)[0].bytes, std::string(1, '\1'));
}

TEST_F(InitTest, TerminateUnregistersEvenWithoutACall) {
    ASSERT_TRUE(Handler().Init());
    Engine().calls.clear();
    // With no call or registration active, Terminate removes the listener before terminating the
    // engine and sends nothing else.
    EXPECT_TRUE(Handler().Terminate());
    EXPECT_EQ(Engine().calls, (std::vector<std::string>{"RemoveListener", "Terminate"}));
}

}  // namespace
