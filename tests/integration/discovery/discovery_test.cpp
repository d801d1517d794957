// Engines, each in a driver process of its own, announce themselves and find
// each other through a real avahi-daemon on a network that exists only in
// this test's namespaces; avahi-publish stands in for other peers.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "engine_process.h"
#include "peers/mdns_network.h"
#include "peers/net.h"

namespace {

using namespace std::chrono_literals;

// Builds the exact line the driver prints for a discovery event: added is 1 when a peer appears
// and 0 when it goes. The address is always kMdnsAddress.
std::string Event(int added, const std::string& name, const std::string& description, int port) {
    return "event discovery added=" + std::to_string(added) + " name=" + name +
           " desc=" + description + " address=" + peers::kMdnsAddress +
           " port=" + std::to_string(port) + "\n";
}

class Discovery : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The null audio device means the engines need no sound hardware; the last argument 1
        // overwrites any existing value.
        setenv("VOICEKIT_AUDIO_DEVICE", "null", 1);
        // A non-empty result is the reason the private network could not be entered, and every
        // test is then skipped.
        s_unavailable = peers::EnterPrivateLocalNetwork();
        if (!s_unavailable.empty()) return;
        try {
            s_network = std::make_unique<peers::MdnsNetwork>();
        } catch (const std::exception& error) {
            // The error is kept and reported by each test's SetUp as a failure, rather than thrown
            // from suite setup.
            s_failure = error.what();
        }
    }
    static void TearDownTestSuite() { s_network.reset(); }

    void SetUp() override {
        if (!s_unavailable.empty()) GTEST_SKIP() << "no private test network: " << s_unavailable;
        ASSERT_TRUE(s_failure.empty()) << s_failure;
    }

    // An engine on its own SIP port with the given script lines before Init.
    static std::unique_ptr<EngineProcess> StartEngine(
        int sip_port, const std::string& settings, const std::vector<std::string>& wrapper = {}) {
        auto engine = std::make_unique<EngineProcess>(wrapper);
        const std::string port = std::to_string(sip_port);
        // The same port goes to parameters 8 and 51, then the caller's settings, and Init comes
        // last.
        engine->Send("bind\nlisten\nset 8 int " + port + "\nset 51 int " + port + "\n" + settings +
                     "\ninit direct");
        // The driver prints "init 0" when Init returns 0.
        EXPECT_TRUE(engine->WaitFor("init 0")) << engine->Output();
        return engine;
    }

    static peers::MdnsNetwork& network() { return *s_network; }

    static std::string s_unavailable;
    static std::string s_failure;
    // The network is shared by every test in the suite and is reset only in TearDownTestSuite.
    static std::unique_ptr<peers::MdnsNetwork> s_network;
};

std::string Discovery::s_unavailable;
std::string Discovery::s_failure;
std::unique_ptr<peers::MdnsNetwork> Discovery::s_network;

TEST_F(Discovery, TwoEnginesSeeEachOtherNeverThemselvesAndSeeTheOtherGo) {
    const int alice_port = peers::FreeUdpPort();
    int bob_port = peers::FreeUdpPort();
    while (bob_port == alice_port) bob_port = peers::FreeUdpPort();
    auto alice = StartEngine(
        alice_port, "get 11 int\nset 12 byte 1\nset 13 text alice\nset 14 text at the desk");
    auto bob = StartEngine(bob_port, "get 11 int\nset 12 byte 1\nset 13 text bob");
    // With the library present, both engines answer 1 for parameter 11.
    EXPECT_TRUE(alice->WaitFor("get 11 1"));
    EXPECT_TRUE(bob->WaitFor("get 11 1"));
    ASSERT_TRUE(alice->WaitFor(Event(1, "bob", "", bob_port))) << alice->Output();
    ASSERT_TRUE(bob->WaitFor(Event(1, "alice", "at the desk", alice_port))) << bob->Output();

    // Discovery off: alice withdraws, and forgets bob.
    alice->Send("set 12 byte 0");
    EXPECT_TRUE(bob->WaitFor(Event(0, "alice", "at the desk", alice_port))) << bob->Output();
    EXPECT_TRUE(alice->WaitFor(Event(0, "bob", "", bob_port))) << alice->Output();
    // On again, then bob ends.
    alice->Send("set 12 byte 1");
    // A count of 2 waits for the second appearance, since the first was already printed.
    EXPECT_TRUE(alice->WaitFor(Event(1, "bob", "", bob_port), 2)) << alice->Output();
    EXPECT_TRUE(bob->WaitFor(Event(1, "alice", "at the desk", alice_port), 2)) << bob->Output();
    bob->Finish();
    EXPECT_TRUE(alice->WaitFor(Event(0, "bob", "", bob_port), 2)) << alice->Output();

    // No event ever names the engine itself.
    EXPECT_EQ(alice->Count("name=alice"), 0) << alice->Output();
    EXPECT_EQ(bob->Count("name=bob"), 0) << bob->Output();
    alice->Finish();
    // Nothing but the driver's own lines: no library warnings on stderr, and
    // under the sanitizers no report at exit.
    EXPECT_EQ(alice->Count("WARNING"), 0) << alice->Output();
    EXPECT_EQ(alice->Count("Sanitizer"), 0) << alice->Output();
}

TEST_F(Discovery, BrowseOnlyEngineReportsOnlyClientsAndAnnouncesNothing) {
    const std::string type = "_browsetest._udp";
    // The four services differ only in the client key, and only carol's client=yes is expected to
    // be reported.
    auto plain = network().Publish("plain", type, 5901, {"name=plain"});
    auto other = network().Publish("other", type, 5902, {"name=other", "client=no"});
    auto bare = network().Publish("bare", type, 5903, {"name=bare", "client"});
    auto carol =
        network().Publish("carol", type, 5904, {"name=carol", "client=yes", "desc=front desk"});
    // The label's capitals, underscore and trailing hyphen are dropped.
    auto watcher = StartEngine(peers::FreeUdpPort(),
                               "set 12 byte 1\nset 13 text 0watcher\nset 15 text Browse_Test-");
    ASSERT_TRUE(watcher->WaitFor(Event(1, "carol", "front desk", 5904))) << watcher->Output();
    // The 2 s wait shows that no event for the other services arrives late.
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(watcher->Count("event discovery"), 1) << watcher->Output();

    std::vector<std::string> announced = network().Instances(type);
    std::sort(announced.begin(), announced.end());
    // Only the four published services are present, so the browse-only watcher announced nothing.
    EXPECT_EQ(announced, (std::vector<std::string>{"bare", "carol", "other", "plain"}));

    // Stopping carol's publisher should produce a removal event with the same fields.
    carol->Stop();
    EXPECT_TRUE(watcher->WaitFor(Event(0, "carol", "front desk", 5904))) << watcher->Output();
    watcher->Finish();
}

TEST_F(Discovery, NewDescriptionReregistersUnderTheNextNameWithoutRestartingTheBrowse) {
    const std::string type = "_redesc._udp";
    const int alice_port = peers::FreeUdpPort();
    int bob_port = peers::FreeUdpPort();
    while (bob_port == alice_port) bob_port = peers::FreeUdpPort();
    auto alice = StartEngine(
        alice_port, "set 12 byte 1\nset 13 text alice\nset 14 text one\nset 15 text redesc");
    auto bob = StartEngine(bob_port, "set 12 byte 1\nset 13 text bob\nset 15 text redesc");
    ASSERT_TRUE(alice->WaitFor(Event(1, "bob", "", bob_port))) << alice->Output();
    ASSERT_TRUE(bob->WaitFor(Event(1, "alice", "one", alice_port))) << bob->Output();
    const std::vector<std::string> before = network().Instances(type);
    // Before the change there are exactly two instances, alice's and bob's.
    ASSERT_EQ(before.size(), 2u);

    alice->Send("set 14 text two");
    EXPECT_TRUE(bob->WaitFor(Event(1, "alice", "two", alice_port))) << bob->Output();
    EXPECT_TRUE(bob->WaitFor(Event(0, "alice", "one", alice_port))) << bob->Output();
    const std::vector<std::string> after = network().Instances(type);
    ASSERT_EQ(after.size(), 2u);
    std::string old_name;
    std::string new_name;
    for (const std::string& name : before)
        if (std::find(after.begin(), after.end(), name) == after.end()) old_name = name;
    for (const std::string& name : after)
        if (std::find(before.begin(), before.end(), name) == before.end()) new_name = name;
    ASSERT_FALSE(old_name.empty());
    // The new name must have the same length and the same prefix, with only the last character
    // raised by one; for example, a name ending in "1" becomes one ending in "2".
    ASSERT_EQ(new_name.size(), old_name.size());
    EXPECT_EQ(new_name.substr(0, new_name.size() - 1), old_name.substr(0, old_name.size() - 1));
    EXPECT_EQ(new_name.back(), old_name.back() + 1) << old_name << " -> " << new_name;

    // A browse started again would have reported bob gone and back.
    std::this_thread::sleep_for(1s);
    // One event in all means alice saw bob appear once and never saw him leave and return.
    EXPECT_EQ(alice->Count("event discovery"), 1) << alice->Output();
    bob->Finish();
    alice->Finish();
}

// Where the DNS-SD library is, as the loader finds it by name.
std::string DnssdLibraryPath() {
    // The library is loaded only to learn its path; RTLD_LOCAL keeps its symbols out of the
    // process, and it is closed again below.
    void* handle = dlopen("libdns_sd.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return {};
    link_map* map = nullptr;
    std::string path;
    // l_name holds the path that the loader resolved; it stays empty if the query fails.
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name) path = map->l_name;
    dlclose(handle);
    return path;
}

TEST_F(Discovery, WithoutTheLibraryNothingIsAnnouncedOrReportedAndTheEngineRuns) {
    const std::string library = DnssdLibraryPath();
    ASSERT_FALSE(library.empty());
    const std::string type = "_ghosttype._udp";
    auto visible = network().Publish("visible", type, 5905, {"name=visible", "client=yes"});
    // The driver sees an empty file where the library was, in a mount
    // namespace of its own.
    const std::vector<std::string> without_library = {
        "unshare", "--mount", "sh", "-c", "mount --bind /dev/null \"$0\" && exec \"$@\"", library};
    auto ghost = StartEngine(peers::FreeUdpPort(),
                             "get 11 int\nset 12 byte 1\nset 13 text ghost\nset 15 text ghosttype",
                             without_library);
    // Without the library, parameter 11 reads 0.
    EXPECT_TRUE(ghost->WaitFor("get 11 0")) << ghost->Output();
    ghost->Send("set 14 text still running\nget 11 int");
    // Asking again after a setting change must still give 0, which makes this the second such
    // line.
    EXPECT_TRUE(ghost->WaitFor("get 11 0", 2)) << ghost->Output();
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(ghost->Count("event discovery"), 0) << ghost->Output();
    // Only the service published by the test is present, so the ghost engine announced nothing.
    EXPECT_EQ(network().Instances(type), std::vector<std::string>{"visible"});
    ghost->Finish();
    // The driver prints "terminate 0" after a clean terminate.
    EXPECT_TRUE(ghost->WaitFor("terminate 0")) << ghost->Output();
}

}  // namespace
