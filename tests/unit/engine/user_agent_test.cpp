/*
 * Tests how the user agent text, the supported option tags and the language list are built from
 * Parameters, and which deployment settings are read from environment variables.
 */
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <cstdlib>

#include "host/deployment.h"
#include "params/user_agent.h"

namespace telvane {
namespace {

void SetText(Parameters& p, int id, const std::string& text) {
    ASSERT_EQ(p.Set(id, text.data(), static_cast<int>(text.size())), 0);
}

void SetByte(Parameters& p, int id, char value) {
    ASSERT_EQ(p.Set(id, &value, 1), 0);
}

// With the system version turned off, the suffix follows the default text, which ends with the
// serial mark. "Phone/2.1" has no such mark, so the suffix is left off.
TEST(UserAgent, SerialSuffixOnlyAfterTheSerialMark) {
    Parameters p;
    SetByte(p, VRX_PARAM_APPEND_OS_VERSION, 0);
    SetText(p, VRX_PARAM_USER_AGENT_SUFFIX, "00aabbccddee");
    EXPECT_EQ(UserAgentText(p), "Cisco ATA 186 SN/00aabbccddee");
    SetText(p, VRX_PARAM_USER_AGENT, "Phone/2.1");
    EXPECT_EQ(UserAgentText(p), "Phone/2.1");
}

// The system-version parameter is left at its default, which appends the system name and more
// inside parentheses.
TEST(UserAgent, SystemVersionAppendedWhenAsked) {
    Parameters p;
    SetText(p, VRX_PARAM_USER_AGENT, "Phone/2.1");
    utsname system{};
    ASSERT_EQ(uname(&system), 0);
    const std::string text = UserAgentText(p);
    EXPECT_EQ(text.rfind(std::string("Phone/2.1 (") + system.sysname + " ", 0), 0u) << text;
    EXPECT_EQ(text.back(), ')');
}

TEST(UserAgent, SupportedTagsFollowParameter40) {
    Parameters p;
    EXPECT_EQ(SupportedOptionTags(p), (std::vector<std::string>{"timer"}));
    SetByte(p, VRX_PARAM_ADVERTISE_TIMER, 0);
    EXPECT_TRUE(SupportedOptionTags(p).empty());
}

// p is reused, so each case overwrites the language before it. "en" is never listed twice, and a
// value holding CR LF yields only "en".
TEST(UserAgent, LanguagesFollowParameter37ThenEnglish) {
    Parameters p;
    const struct {
        const char* language;
        std::vector<std::string> languages;
    } cases[] = {
        {"en", {"en"}}, {"fr", {"fr", "en"}}, {"de-CH", {"de-CH", "en"}},
        {"", {"en"}},   {"fr\r\nX", {"en"}},  // no language tag: it would end the header
    };
    for (const auto& c : cases) {
        SetText(p, VRX_PARAM_LANGUAGE, c.language);
        EXPECT_EQ(SupportedLanguages(p), c.languages) << c.language;
    }
}

TEST(Deployment, NothingOutsideWithoutSettings) {
    unsetenv("TELVANE_PUBLIC_PROBE_ADDRESS");
    unsetenv("TELVANE_EXTRA_DNS_SERVERS");
    EXPECT_FALSE(PublicProbeAddress());
    EXPECT_TRUE(ExtraDnsServers().empty());
    // The piece that is not an address is skipped, leaving two of the three.
    setenv("TELVANE_EXTRA_DNS_SERVERS", "127.0.0.53,nonsense,127.0.0.54", 1);
    EXPECT_EQ(ExtraDnsServers().size(), 2u);
    unsetenv("TELVANE_EXTRA_DNS_SERVERS");
}

}  // namespace
}  // namespace telvane
