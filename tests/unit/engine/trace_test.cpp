/*
 * Tests the trace module: which levels a mask lets through, how a line is padded into whole
 * eight-byte blocks ending CR LF, and status names. It also reads the enciphered trace file back
 * through a helper, checks what the file loses when it cannot take writes, and checks a viewer fed
 * through a shared-memory ring with a datagram notice. Trace is one shared object from
 * Trace::Get(), so each test sets the mask it relies on before writing, and the viewer fixture
 * clears the shared memory and socket around each test. The last test checks the version text
 * taken from a module's file name.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "peers/file_squeeze.h"
#include "trace/status_names.h"
#include "trace/trace.h"
#include "trace_file.h"

namespace telvane::trace {
namespace {

struct MaskCase {
    std::uint32_t level;
    std::uint32_t mask;
    bool passes;
};

// Level 0 passes either mask. Level 2 passes mask 2 but not 0x6700, and 0x100 does the reverse.
// Level 3 fails mask 2 although they share a bit, while 0x102 passes 0x100.
TEST(TraceRouting, MaskTable) {
    const MaskCase cases[] = {
        {0x100, 0x6700, true}, {0x200, 0x6700, true}, {0x400, 0x6700, true}, {0x4000, 0x6700, true},
        {2, 0x6700, false},    {0, 0x6700, true},     {2, 2, true},          {0, 2, true},
        {0x100, 2, false},     {0x4000, 2, false},    {3, 2, false},         {0x102, 0x100, true},
    };
    for (const MaskCase& c : cases) {
        EXPECT_EQ(LinePasses(c.level, c.mask), c.passes)
            << std::hex << "level " << c.level << " mask " << c.mask;
    }
}

// The length counts the terminating zero. "abcde" with 6 gives five characters, a space and CR LF
// in 8 bytes; "abcdef" fills 8 exactly; "abcdefg" needs 9 and so takes 16. A 5000-character text
// is cut to kFileLineBytes and still ends CR LF.
TEST(TraceFileBlock, PaddingToWholeBlocksWithCrLf) {
    std::uint8_t block[kFileLineBytes];
    EXPECT_EQ(FileBlock("abcde", 6, block), 8u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 8), "abcde \r\n");
    EXPECT_EQ(FileBlock("abcdef", 7, block), 8u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 8), "abcdef\r\n");
    EXPECT_EQ(FileBlock("abcdefg", 8, block), 16u);
    const std::string longest(5000, 'x');
    EXPECT_EQ(FileBlock(longest.c_str(), longest.size() + 1, block), kFileLineBytes);
    EXPECT_EQ(block[kFileLineBytes - 2], '\r');
    EXPECT_EQ(FileBlock("", 0, block), 8u);  // never reads past an empty text
}

TEST(TraceStatusNames, NineAndUnknownArePrintedAsQuestionMarks) {
    EXPECT_STREQ(StatusName(9), "?");
    EXPECT_STREQ(StatusName(17), "?");
    EXPECT_STREQ(StatusName(-992), "?") << "result codes are not statuses";
    EXPECT_STREQ(StatusName(10), "VRX_CALL_STAT_ENDED");
}

// Whole eight-byte blocks are checked before the bytes are deciphered in place. EXPECT rather than
// ASSERT lets the caller still print the text when a check fails.
std::string Decipher(const std::string& path) {
    std::string bytes = test_trace::ReadBytes(path);
    EXPECT_EQ(bytes.size() % 8, 0u);
    EXPECT_TRUE(test_trace::Decipher(bytes));
    return bytes;
}

TEST(TraceFile, LinesDecipherWithTheirPrefixAndMaskApplies) {
    const std::string path = ::testing::TempDir() + "trace_file_test.vrx";
    Trace& trace = Trace::Get();
    // Under mask 0x6700, the level-2 line is dropped and the others pass. Each kept line reads as
    // time, 0, the first argument in decimal (0x101 as 257) and the text, padded with spaces
    // before CR LF. StreamWrite's text goes in without a time prefix.
    trace.SetFileMask(0x6700);
    trace.ReopenFile(true, path);
    trace.FormatLogLine(0x101, VRX_TRACE_API, "Hangup(%d)", 0x101);
    trace.FormatLogLine(0, 2, "New call status old=%s new=%s", "a", "b");  // filtered out
    trace.FormatLogLine(7, 0, "Module loaded at 0x%08X is %s version %s", 0x1000, "/x", "none");
    trace.StreamWrite("ourAppDialogSet: destroyed.\r\n", 29);
    trace.ReopenFile(false, path);

    const std::string text = Decipher(path);
    const std::regex expected(
        "\\d\\d:\\d\\d:\\d\\d\\.\\d\\d 0 257 Hangup\\(257\\) *\r\n"
        "\\d\\d:\\d\\d:\\d\\d\\.\\d\\d 0 7 Module loaded at 0x00001000 is /x version none *\r\n"
        "ourAppDialogSet: destroyed\\. *\r\n");
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
    std::remove(path.c_str());
}

// A file that cannot take a line for a while loses whole lines only, so
// that every later line still deciphers, and the process lives on through
// the file-size limit's signal.
TEST(TraceFile, ALineTheFileCannotTakeIsLostWholeAndLaterLinesDecipher) {
    // Every kind the platform offers is tried with a fresh file. Every line has the same length,
    // so each takes the same number of blocks.
    for (const auto kind : peers::FileSqueeze::AvailableKinds()) {
        SCOPED_TRACE(peers::FileSqueeze::Name(kind));
        peers::FileSqueeze squeeze(kind, "squeezed.vrx");
        Trace& trace = Trace::Get();
        trace.SetFileMask(0xFF);
        trace.ReopenFile(true, squeeze.file());
        int sent = 0;
        const auto send = [&](int count) {
            for (int i = 0; i < count; ++i)
                trace.FormatLogLine(0, 0, "line %04d %0200d", sent++, 0);
        };
        send(100);
        // 100 lines go in freely, 50 while the file cannot take them and 100 after, so sent ends
        // at 250.
        squeeze.Squeeze();
        send(50);
        squeeze.Release();
        send(100);
        trace.ReopenFile(false, squeeze.file());

        const std::string text = Decipher(squeeze.file());
        const std::regex line("\\d\\d:\\d\\d:\\d\\d\\.\\d\\d 0 0 line (\\d{4}) 0{200} *\r\n");
        // Every line takes the same whole blocks; a cut one would garble
        // all that follows it.
        int lines = 0;
        int last = -1;
        std::size_t read = 0;
        // Matches must follow one another with no gap, and the first gap stops the count, so read
        // falls short of the text's size if any line is cut. The last number must be 249 and fewer
        // than 250 lines may remain, which shows the squeeze did lose lines.
        for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) {
            if (static_cast<std::size_t>(it->position()) != read) break;
            read += static_cast<std::size_t>(it->length());
            last = std::stoi((*it)[1]);
            ++lines;
        }
        EXPECT_EQ(read, text.size()) << "a line is cut or garbled";
        EXPECT_EQ(last, sent - 1);
        EXPECT_LT(lines, sent) << "the file took every line";
    }
}

class TraceViewerTest : public testing::Test {
  protected:
    // Per-process names keep concurrent runs apart. The shared memory is removed first so that
    // CreateBlock's exclusive open can succeed.
    void SetUp() override {
        base = "telvane-trace-test-" + std::to_string(getpid());
        setenv("TELVANE_TRACE_VIEWER", base.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", ::testing::TempDir().c_str(), 1);
        shm_unlink(ViewerSharedMemoryName().c_str());
    }
    void TearDown() override {
        Trace::Get().DetachViewer();
        shm_unlink(ViewerSharedMemoryName().c_str());
        if (socket_fd >= 0) close(socket_fd);
        unlink(ViewerSocketPath().c_str());
        unsetenv("TELVANE_TRACE_VIEWER");
    }
    // Returns nullptr if the block already exists. fchmod sets the exact mode, since the umask may
    // trim the one given to shm_open, and the mapping stays valid after the descriptor is closed.
    ViewerBlock* CreateBlock(mode_t mode) {
        const int fd = shm_open(ViewerSharedMemoryName().c_str(), O_CREAT | O_EXCL | O_RDWR, mode);
        if (fd < 0) return nullptr;
        fchmod(fd, mode);
        EXPECT_EQ(ftruncate(fd, sizeof(ViewerBlock)), 0);
        void* mapping =
            mmap(nullptr, sizeof(ViewerBlock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        return mapping == MAP_FAILED ? nullptr : static_cast<ViewerBlock*>(mapping);
    }
    // Binds a datagram socket at the viewer's socket path to catch the trace's notice. A stale
    // socket file is removed before bind, and strncpy leaves the zeroed last byte as terminator.
    void ListenForNotifications() {
        socket_fd = socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = ViewerSocketPath();
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        unlink(path.c_str());
        ASSERT_EQ(bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    std::string base;
    int socket_fd = -1;
};

TEST_F(TraceViewerTest, ViewerReadsLinesFromTheSharedRing) {
    ViewerBlock* block = CreateBlock(0600);
    ASSERT_NE(block, nullptr);
    // Mask 0x100 admits the Hold line but not the level-2 line, so the ring should hold exactly
    // one line, ending in its zero byte with no CR LF.
    block->mask = 0x100;
    block->read_index = block->write_index = 16380;  // the line wraps round the ring's end
    ListenForNotifications();
    ASSERT_TRUE(Trace::Get().AttachViewer());

    Trace::Get().FormatLogLine(0x101, VRX_TRACE_API, "Hold(%d)", 0x101);
    Trace::Get().FormatLogLine(0x101, 2, "not for this viewer");

    std::string line;
    // Walks from read_index to write_index modulo 16384, the ring size this test assumes, so the
    // wrapped bytes are joined in order.
    for (std::uint32_t i = block->read_index; i != block->write_index; i = (i + 1) % 16384) {
        line.push_back(static_cast<char>(block->ring[i]));
    }
    EXPECT_TRUE(std::regex_match(
        line, std::regex(std::string("\\d\\d:\\d\\d:\\d\\d\\.\\d\\d 0 257 Hold\\(257\\)") + '\0')))
        << line;
    std::uint32_t message = 0;
    // Exactly one four-byte message with value 0x8000 must be waiting. MSG_DONTWAIT makes a
    // missing one fail at once instead of blocking.
    EXPECT_EQ(recv(socket_fd, &message, sizeof message, MSG_DONTWAIT), 4);
    EXPECT_EQ(message, 0x8000u);
    munmap(block, sizeof(ViewerBlock));
}

TEST_F(TraceViewerTest, BlockOpenToOthersIsNotAttached) {
    // A block that others can read (0644) must not be attached.
    ViewerBlock* block = CreateBlock(0644);
    ASSERT_NE(block, nullptr);
    EXPECT_FALSE(Trace::Get().AttachViewer());
    munmap(block, sizeof(ViewerBlock));
}

}  // namespace
}  // namespace telvane::trace

#include "host/host_facts.h"

namespace telvane {
namespace {

TEST(ModuleVersionText, FromTheFileNamesNumbers) {
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/lib/libstdc++.so.6.0.30", "6.0.30"},
        {"/lib/libfoo.so.1.2.0", "1.2"},
        {"/lib/libc.so.6", "6"},
        {"/lib/liba.so.3.0.0.0", "3"},
        {"/lib/libtelvane.so", "none"},
        {"/usr/bin/varnistrale", "none"},
    };
    for (const auto& [path, version] : cases) EXPECT_EQ(ModuleVersionText(path), version) << path;
}

}  // namespace
}  // namespace telvane
