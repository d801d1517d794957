/*
 * Tests where and how a PacketCapture writes its snoop file. OpenCaptureFile's rules on which
 * paths it may open, and with what mode, come first. Start, Record and Stop are then run on real
 * files: restarting, relative paths, the local address recorded for unbound sockets, memory use
 * under many senders, and records lost when the file cannot grow. RecordNumbers walks a finished
 * file by its record lengths to see what a reader would recover. The last test feeds
 * DefaultRouteInterface route tables in the Linux /proc/net/route text layout.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "capture/capture_file.h"
#include "capture/local_address.h"
#include "capture/packet_capture.h"
#include "capture/snoop_record.h"
#include "peers/file_squeeze.h"
#include "peers/temp_dir.h"

namespace telvane::capture {
namespace {

namespace fs = std::filesystem;

// An unprivileged uid that is given files a capture must not write into.
constexpr uid_t kOtherUser = 65534;

mode_t ModeOf(const fs::path& file) {
    struct stat facts {};
    // lstat looks at a link itself rather than its target, and 0 means no such file. The setuid,
    // setgid and sticky bits are kept so that any of them would fail a 0600 check.
    return lstat(file.c_str(), &facts) == 0 ? facts.st_mode & 07777 : 0;
}

bool Opens(const fs::path& file) {
    // The descriptor is closed at once; only whether the open succeeded matters.
    const int fd = OpenCaptureFile(file);
    if (fd >= 0) close(fd);
    return fd >= 0;
}

// Which files a capture may write over, and what is left of the others.
TEST(CaptureFile, OpensOnlyTheUsersOwnRegularFiles) {
    peers::TempDir dir("capture");
    const fs::path target = dir / "target.cap";
    struct Case {
        const char* what;
        // Builds the path to open, creating any link or pipe it needs.
        std::function<fs::path()> make;
        bool opens;
        const char* content_after;  // of `target`
    };
    // target is rewritten to "kept" before each case. Only opening the user's own file empties it,
    // and no refused path changes it, not even a link that points at it.
    const Case cases[] = {
        {"a new file", [&] { return dir / "new.cap"; }, true, "kept"},
        {"the user's own file", [&] { return target; }, true, ""},
        {"a symbolic link to the user's own file",
         [&] {
             fs::create_symlink(target, dir / "link.cap");
             return dir / "link.cap";
         },
         false, "kept"},
        {"a dangling symbolic link",
         [&] {
             fs::create_symlink(dir / "nowhere.cap", dir / "dangling.cap");
             return dir / "dangling.cap";
         },
         false, "kept"},
        {"a folder", [&] { return dir.path(); }, false, "kept"},
        {"a pipe without a reader",
         [&] {
             mkfifo((dir / "pipe").c_str(), 0600);
             return dir / "pipe";
         },
         false, "kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        peers::WriteFile(target, "kept");
        const fs::path file = c.make();
        EXPECT_EQ(Opens(file), c.opens);
        EXPECT_EQ(peers::ReadFile(target), c.content_after);
    }
    // Refusing the dangling link did not create the file it points to.
    EXPECT_FALSE(fs::exists(dir / "nowhere.cap"));
}

TEST(CaptureFile, IsCreatedAndReusedWithModeSixHundred) {
    peers::TempDir dir("capture");
    // With the mask cleared, the 0600 checked below comes from OpenCaptureFile itself.
    const mode_t old_mask = umask(0);
    EXPECT_TRUE(Opens(dir / "new.cap"));
    umask(old_mask);
    EXPECT_EQ(ModeOf(dir / "new.cap"), 0600u);

    peers::WriteFile(dir / "old.cap", "old");
    // An existing file with wider permissions is narrowed to 0600 when opened.
    fs::permissions(dir / "old.cap", fs::perms(0644));
    EXPECT_TRUE(Opens(dir / "old.cap"));
    EXPECT_EQ(ModeOf(dir / "old.cap"), 0600u);
}

TEST(CaptureFile, AnotherUsersFileIsNeitherOpenedNorEmptied) {
    // Root is needed for the chown, and the open is refused even though the test runs as root.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
    peers::TempDir dir("capture");
    const fs::path file = dir / "theirs.cap";
    peers::WriteFile(file, "their capture");
    ASSERT_EQ(chown(file.c_str(), kOtherUser, kOtherUser), 0);
    EXPECT_FALSE(Opens(file));
    EXPECT_EQ(peers::ReadFile(file), "their capture");

    PacketCapture capture;
    // Start fails the same way and does not truncate the file.
    EXPECT_FALSE(capture.Start(file));
    EXPECT_FALSE(capture.capturing());
    EXPECT_EQ(peers::ReadFile(file), "their capture");
}

sockaddr_in Address(const char* ip, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port is stored in network byte order.
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, ip, &address.sin_addr);
    return address;
}

TEST(PacketCapture, StartingAgainOnTheSamePathBeginsAFreshFile) {
    peers::TempDir dir("capture");
    const fs::path file = dir / "again.cap";
    PacketCapture capture;
    const std::uint8_t payload[] = {1, 2, 3};
    ASSERT_TRUE(capture.Start(file));
    capture.Record(Address("127.0.0.1", 1), Address("127.0.0.2", 2), payload, 3);
    capture.Record(Address("127.0.0.1", 1), Address("127.0.0.2", 2), payload, 3);
    // Two records follow the file header, each its header plus the 3 payload bytes.
    EXPECT_EQ(fs::file_size(file), kFileHeaderBytes + 2 * (kRecordHeaderBytes + 3));
    // A second Start on the running capture's own path truncates the file back to its header.
    ASSERT_TRUE(capture.Start(file));
    EXPECT_EQ(fs::file_size(file), kFileHeaderBytes);
    capture.Record(Address("127.0.0.1", 1), Address("127.0.0.2", 2), payload, 3);
    capture.Stop();
    EXPECT_FALSE(capture.capturing());
    EXPECT_EQ(capture.Path(), "");
    // After Stop, Record writes nothing, so the size below counts only the record made before
    // Stop.
    capture.Record(Address("127.0.0.1", 1), Address("127.0.0.2", 2), payload, 3);
    EXPECT_EQ(fs::file_size(file), kFileHeaderBytes + kRecordHeaderBytes + 3);
    const std::string bytes = peers::ReadFile(file);
    EXPECT_EQ(bytes.substr(bytes.size() - 3), std::string("\x01\x02\x03", 3));
}

TEST(PacketCapture, ARelativePathIsReportedInFullAndAFailedStartCapturesNothing) {
    peers::TempDir dir("capture");
    const fs::path before = fs::current_path();
    // The relative name resolves inside the temporary folder; the old working folder is restored
    // at the end.
    fs::current_path(dir.path());
    PacketCapture capture;
    EXPECT_TRUE(capture.Start("relative.cap"));
    EXPECT_EQ(capture.Path(), (dir / "relative.cap").string());
    // The failed Start also ends the capture that was running, leaving nothing captured and an
    // empty Path.
    EXPECT_FALSE(capture.Start("missing-folder/x.cap"));
    EXPECT_FALSE(capture.capturing());
    EXPECT_EQ(capture.Path(), "");
    fs::current_path(before);
}

// A socket bound to every interface has no address of its own: the record
// shows the one the system sends from toward the other end.
TEST(PacketCapture, AnUnboundAddressBecomesTheLocalOneTowardThePeer) {
    peers::TempDir dir("capture");
    PacketCapture capture;
    ASSERT_TRUE(capture.Start(dir / "any.cap"));
    const std::uint8_t payload[] = {7};
    capture.Record(Address("0.0.0.0", 4000), Address("127.0.0.1", 5000), payload, 1);
    capture.Record(Address("127.0.0.1", 5000), Address("0.0.0.0", 4000), payload, 1);
    capture.Stop();
    const std::string bytes = peers::ReadFile(dir / "any.cap");
    ASSERT_EQ(bytes.size(), kFileHeaderBytes + 2 * (kRecordHeaderBytes + 1));
    const std::string loopback("\x7f\x00\x00\x01", 4);
    for (std::size_t record = 0; record < 2; ++record) {
        // The IPv4 header begins 38 bytes into a record, after 24 bytes of record header and 14 of
        // Ethernet. Offsets 12 and 16 within it hold the source and destination addresses.
        const std::size_t ip = kFileHeaderBytes + record * (kRecordHeaderBytes + 1) + 38;
        EXPECT_EQ(bytes.substr(ip + 12, 4), loopback);
        EXPECT_EQ(bytes.substr(ip + 16, 4), loopback);
    }
}

// Anyone may send to a call's RTP port from as many addresses as they
// like: the records of such strangers all show the one local address fixed
// at Start, and cost nothing to keep.
TEST(PacketCapture, StrangersShareTheLocalAddressFixedAtStartAndCostNoMemory) {
    peers::TempDir dir("capture");
    PacketCapture capture;
    ASSERT_TRUE(capture.Start(dir / "strangers.cap"));
    const std::uint8_t payload[] = {9};
    // Heap bytes in use, sampled before and after the 100000 records.
    const std::size_t used_before = mallinfo2().uordblks;
    constexpr std::uint32_t kStrangers = 100000;
    for (std::uint32_t n = 0; n < kStrangers; ++n) {
        sockaddr_in stranger{};
        stranger.sin_family = AF_INET;
        stranger.sin_port = htons(4000);
        stranger.sin_addr.s_addr = htonl(0x0A000000u + n);  // 10.0.0.0 onwards
        // Every stranger sends to the same unbound local socket.
        capture.Record(stranger, Address("0.0.0.0", 10000), payload, 1);
    }
    const std::size_t used_after = mallinfo2().uordblks;
    capture.Stop();
    // std::min keeps the difference from wrapping if use has fallen. Growth must stay under 64 KiB
    // across 100000 distinct senders.
    EXPECT_LT(used_after - std::min(used_after, used_before), 64u * 1024u);

    const std::string bytes = peers::ReadFile(dir / "strangers.cap");
    const std::size_t record_bytes = kRecordHeaderBytes + 1;
    ASSERT_EQ(bytes.size(), kFileHeaderBytes + kStrangers * record_bytes);
    const in_addr outside = OutsideAddress();
    const std::string expected(reinterpret_cast<const char*>(&outside.s_addr), 4);
    // In the first and last records, the destination address, 16 bytes into the IPv4 header, is
    // the one OutsideAddress returns.
    for (std::size_t record : {std::size_t{0}, std::size_t{kStrangers - 1}}) {
        EXPECT_EQ(bytes.substr(kFileHeaderBytes + record * record_bytes + 38 + 16, 4), expected);
    }
}

// Reads four bytes starting at `at` as a big-endian number.
std::uint32_t Be32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

constexpr std::uint32_t kDamaged = 0xFFFFFFFF;

// What a reader finds walking the records by their lengths from the file
// header on: the number each payload starts with, then kDamaged when the
// walk does not end exactly at the file's end.
std::vector<std::uint32_t> RecordNumbers(const std::string& bytes) {
    std::vector<std::uint32_t> numbers;
    std::size_t at = kFileHeaderBytes;
    // A record needs room for its header and the 4-byte number at the start of its payload.
    while (at + kRecordHeaderBytes + 4 <= bytes.size()) {
        const std::uint32_t record = Be32(bytes, at + 8);
        // The record length at +8 must equal the included length at +4 plus 24. A 1000-byte
        // payload, for example, gives 1042 and 1066. A record with other lengths, or one running
        // past the end, stops the walk.
        if (record != Be32(bytes, at + 4) + 24 || at + record > bytes.size()) break;
        numbers.push_back(Be32(bytes, at + kRecordHeaderBytes));
        at += record;
    }
    // Leftover bytes, or a walk that stopped early, end the list with kDamaged.
    if (at != bytes.size()) numbers.push_back(kDamaged);
    return numbers;
}

// A file that cannot take a record for a while: the records it could not
// take are lost whole, those before and after stay readable to the end, and
// the process lives on through the file-size limit's signal.
TEST(PacketCapture, ARecordTheFileCannotTakeIsLostWholeAndTheCaptureGoesOn) {
    // Runs once for each way of limiting the file that this system supports.
    for (const auto kind : peers::FileSqueeze::AvailableKinds()) {
        SCOPED_TRACE(peers::FileSqueeze::Name(kind));
        peers::FileSqueeze squeeze(kind, "squeezed.cap");
        PacketCapture capture;
        ASSERT_TRUE(capture.Start(squeeze.file()));
        std::uint32_t sent = 0;
        const auto send = [&](int count) {
            for (int i = 0; i < count; ++i, ++sent) {
                std::uint8_t payload[1000] = {};
                for (int b = 0; b < 4; ++b)
                    payload[b] = static_cast<std::uint8_t>(sent >> (24 - 8 * b));
                capture.Record(Address("127.0.0.1", 1), Address("127.0.0.2", 2), payload,
                               sizeof payload);
            }
        };
        // Twenty records go out before the squeeze, ten during it and twenty after release, 50 in
        // all.
        send(20);
        squeeze.Squeeze();
        send(10);
        squeeze.Release();
        send(20);
        // The capture keeps running through the failed writes.
        EXPECT_TRUE(capture.capturing());
        capture.Stop();

        const std::vector<std::uint32_t> numbers = RecordNumbers(peers::ReadFile(squeeze.file()));
        ASSERT_FALSE(numbers.empty());
        // No partial record is left at the end, and the last one sent, number 49, was written.
        EXPECT_NE(numbers.back(), kDamaged);
        EXPECT_EQ(numbers.back(), sent - 1);
        // At least one record was lost while the file was squeezed.
        EXPECT_LT(numbers.size(), sent) << "the file took every record";
        // The records that survive stay in the order they were sent.
        EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
    }
}

TEST(LocalAddress, DefaultRouteInterfaceOfTheRouteTable) {
    const std::string head =
        "Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\tMTU\tWindow\tIRTT\n";
    // Only rows whose destination is 00000000 are default routes. A table holding just another
    // route, no rows at all, or garbage gives an empty name.
    struct Case {
        const char* rows;
        const char* interface;
    } cases[] = {
        {"eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
         "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n",
         "eth0"},
        // The lowest metric wins; a route that is down does not count.
        {"wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
         "eth1\t00000000\t0100000A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
         "eth2\t00000000\t0100000A\t0002\t0\t0\t0\t00000000\t0\t0\t0\n",
         "eth1"},
        // A device route with no gateway is a default route too.
        {"tun0\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n", "tun0"},
        {"eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n", ""},
        {"", ""},
        {"garbage\n", ""},
    };
    for (const Case& c : cases) {
        // The column header row is put in front of each case's rows.
        EXPECT_EQ(DefaultRouteInterface(head + c.rows), c.interface) << c.rows;
    }
    // Text without even the header row also gives an empty name.
    EXPECT_EQ(DefaultRouteInterface(""), "");
}

}  // namespace
}  // namespace telvane::capture
