// A call's proxy named in the local domain ("pbx.local.") is found by the
// system's host lookup, here a hosts file of the test's own, bind-mounted
// over /etc/hosts in a mount namespace of its own (with an nsswitch.conf
// that looks at that file alone), so the machine's resolver is never asked.

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "engine_call_fixture.h"
#include "peers/private_mounts.h"
#include "peers/sip_probe.h"
#include "peers/temp_dir.h"
#include "proxy_script.h"

namespace telvane {
namespace {

using namespace std::chrono_literals;
using testsupport::ProxyScript;

// Enters the mount namespace once for the process; empty when done, else
// why it cannot be (for a skip).
std::string UseOwnHostsFile() {
    static const std::string result = []() -> std::string {
        if (std::string why = peers::EnterPrivateMounts(); !why.empty()) return why;
        static peers::TempDir files("hosts");
        peers::WriteFile(files / "hosts", "127.0.0.1 pbx.local\n");
        peers::WriteFile(files / "nsswitch.conf", "hosts: files\n");
        for (const char* name : {"hosts", "nsswitch.conf"}) {
            const std::string target = std::string("/etc/") + name;
            if (mount((files / name).c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
                return "cannot mount over " + target + ": " + std::strerror(errno);
        }
        return {};
    }();
    return result;
}

class LocalNameTest : public EngineCallTest {
  protected:
    void SetUp() override {
        if (const std::string why = UseOwnHostsFile(); !why.empty()) GTEST_SKIP() << why;
        EngineCallTest::SetUp();
    }
    void TearDown() override {
        if (!UseOwnHostsFile().empty()) return;
        EngineCallTest::TearDown();
    }
};

TEST_F(LocalNameTest, CallProxyInTheLocalDomainIsFoundByTheSystemsHostLookup) {
    peers::SipProbe far;
    const int id = Dial("pbx.local.", far.port(), "1002");
    std::optional<peers::ReceivedSip> invite = NextRequest(far);
    ASSERT_TRUE(invite);
    EXPECT_EQ(invite->msg.method, "INVITE");
    far.Answer(*invite, 486);
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ENDED); }, 3s));
    EXPECT_EQ(CodeWith(id, VRX_CALL_STAT_ENDED), 486);

    // A local name the lookup does not know reaches the callback as a name
    // without addresses.
    ProxyScript script({{ProxyCallback_OK, "nowhere.local.", far.port()}});
    int missing = 0;
    ASSERT_GT(Engine::Get().Call(&missing, "1002", &ProxyScript::Callback, &script, "1001", nullptr,
                                 nullptr, nullptr),
              0);
    ASSERT_TRUE(Pump([&] { return HasStatus(missing, VRX_CALL_STAT_ENDED); }, 3s));
    const auto asked = script.asked();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].last_code, 503);
    EXPECT_EQ(asked[1].warning_text, "No other DNS entries to try");
}

}  // namespace
}  // namespace telvane
