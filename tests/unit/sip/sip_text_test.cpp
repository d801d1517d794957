// The texts the engine writes into SIP requests and the checks it makes on
// the answers' Server and User-Agent texts.

#include <gtest/gtest.h>

#include "requests/uri_text.h"
#include "sip/dns_step.h"
#include "sip/header_text.h"
#include "sip/server_check.h"

namespace telvane {
namespace {

TEST(HeaderText, RefusesWhatWouldBreakAHeaderOrUri) {
    struct Case {
        const char* text;
        bool header;
        bool user;
        bool host;
        bool token;
    };
    const Case cases[] = {
        {"1001", true, true, true, true},
        {"proxy.example-1.test", true, true, true, true},
        {"127.0.0.1", true, true, true, true},
        {"John Smith", true, false, false, false},
        {"a\r\nVia: x", false, false, false, false},
        {"a\nb", false, false, false, false},
        {"user@host", true, false, false, false},
        {"user;maddr=1.2.3.4", true, false, false, false},
        {"<sip:x>", true, false, false, false},
        {"x-account-summary", true, true, true, true},
        {"", true, true, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sip::SafeHeaderText(c.text), c.header) << c.text;
        EXPECT_EQ(sip::SafeUriUser(c.text), c.user) << c.text;
        EXPECT_EQ(sip::SafeHost(c.text), c.host) << c.text;
        EXPECT_EQ(sip::SafeToken(c.text), c.token) << c.text;
    }
    EXPECT_EQ(sip::QuotedDisplayName("A \"B\" \\C"), "\"A \\\"B\\\" \\\\C\"");
}

TEST(ServerCheck, UserAgentFirstThenServerLowerCasedPrefix) {
    using R = sip::ServerCheckResult;
    using O = std::optional<std::string>;
    struct Case {
        O user_agent;
        O server;
        const char* prefix;
        R result;
    };
    const Case cases[] = {
        {"TestProxy 1.0", std::nullopt, "testproxy", R::kPassed},
        {"XTestProxy", std::nullopt, "testproxy", R::kWrongStart},
        {std::nullopt, "testproxy/5.6", "testproxy", R::kPassed},
        {"other", "testproxy", "testproxy", R::kWrongStart},
        {std::nullopt, std::nullopt, "testproxy", R::kNoHeader},
        {"Test", std::nullopt, "testproxy", R::kWrongStart},
        {"TestProxy", std::nullopt, "TestProxy",
         R::kWrongStart},  // the value is lowered, the prefix not
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sip::CheckServerText(c.user_agent, c.server, c.prefix), c.result)
            << c.user_agent.value_or("-") << " / " << c.server.value_or("-");
    }
}

TEST(UriText, SchemeTransportAndPhoneUser) {
    EXPECT_EQ(UriText("1001", "proxy.test", 5060), "sip:1001@proxy.test:5060;transport=udp");
    EXPECT_EQ(UriText("tel:5550100", "proxy.test", 5070),
              "sip:5550100@proxy.test:5070;transport=udp;user=phone");
    EXPECT_EQ(UriText("sips:1001", "proxy.test", 5060), "sip:1001@proxy.test:5060;transport=udp");
    EXPECT_EQ(UriText("1001", "proxy.test", 70000), "sip:1001@proxy.test;transport=udp");
}

TEST(DnsStep, LiveRegistrationAddressMovesToTheFront) {
    std::vector<struct sa> list(3);
    sa_set_str(&list[0], "127.0.0.11", 5060);
    sa_set_str(&list[1], "127.0.0.12", 5060);
    sa_set_str(&list[2], "127.0.0.13", 5060);
    struct sa in_use {};
    sa_set_str(&in_use, "127.0.0.13", 5060);
    sip::PreferAddress(list, in_use);
    EXPECT_EQ(sip::AddressListText(list), "127.0.0.13,127.0.0.12,127.0.0.11");
    sa_set_str(&in_use, "127.0.0.12", 5999);  // another port: not the same target
    sip::PreferAddress(list, in_use);
    EXPECT_EQ(sip::AddressListText(list), "127.0.0.13,127.0.0.12,127.0.0.11");
}

}  // namespace
}  // namespace telvane
