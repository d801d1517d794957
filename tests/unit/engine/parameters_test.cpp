/*
 * Checks the parameter store's defaults, stored widths and copy rules through Get and Set, and the
 * default trace file name taken from a program path. Each test that needs a store builds its own
 * Parameters, so nothing carries from one case to the next, and a refused call returns -992
 * throughout. The tables give each id its width or text default, and each Set case its bytes, its
 * expected result and what Get returns afterwards. One test builds a Latin-1 locale in a temporary
 * folder to show that service-type filtering ignores the locale's idea of a letter.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "params/parameters.h"

namespace telvane {
namespace {

// Every stored parameter: its width (or text size) and its default.
struct DefaultCase {
    int id;
    int width;  // numeric width in bytes, or 0 for a text
    long long number;
    const char* text;
};

// Ids absent from this table, such as 7, 14 and 25, are covered by the refusal and instance-id
// tests further down.
const DefaultCase kDefaults[] = {
    {0, 4, 0, nullptr},
    {6, 1, 1, nullptr},
    {8, 4, 5060, nullptr},
    {9, 0, 0, "Cisco ATA 186 SN/"},
    {10, 0, 0, "440+480;2;4"},
    {12, 1, 0, nullptr},
    {13, 0, 0, ""},
    {15, 0, 0, "vdclient"},
    {16, 4, 10000, nullptr},
    {17, 4, 500, nullptr},
    {18, 4, 4000, nullptr},
    {19, 4, 32000, nullptr},
    {20, 4, 32000, nullptr},
    {21, 1, 0, nullptr},
    {22, 0, 0, ""},
    {23, 1, 0, nullptr},
    {24, 0, 0, ""},
    {27, 1, 0, nullptr},
    {28, 8, 15000, nullptr},
    {29, 8, 120000, nullptr},
    {30, 0, 0, "480+620;0.5;0.5"},
    {31, 0, 0, "480+620;0.25;0.25"},
    {32, 1, 0, nullptr},
    {33, 0, 0, "x-rate-info"},
    {34, 0, 0, "X-Rate-Info"},
    {35, 1, 0, nullptr},
    {36, 1, 0, nullptr},
    {37, 0, 0, "en"},
    {38, 1, 1, nullptr},
    {39, 4, 0, nullptr},
    {40, 1, 1, nullptr},
    {41, 1, 0, nullptr},
    {42, 0, 0, "127.0.0.1"},
    {43, 2, 0, nullptr},
    {44, 1, 0, nullptr},
    {45, 0, 0, "127.0.0.1"},
    {46, 4, 0, nullptr},
    {49, 1, 1, nullptr},
    {50, 0, 0, "x-call-detail"},
    {51, 4, 0, nullptr},
    {52, 4, 0, nullptr},
    {57, 0, 0, ""},
    {58, 1, 0, nullptr},
    {59, 4, 0, nullptr},
    {60, 1, 0, nullptr},
    {61, 4, 2, nullptr},
    {62, 4, 2, nullptr},
    {63, 1, 1, nullptr},
    {64, 4, 0, nullptr},
};

TEST(Parameters, DefaultsAndWidths) {
    Parameters p;
    for (const DefaultCase& c : kDefaults) {
        SCOPED_TRACE("id " + std::to_string(c.id));
        if (c.text) {
            char buffer[300];
            ASSERT_EQ(p.Get(c.id, buffer, sizeof buffer), 0);
            EXPECT_STREQ(buffer, c.text);
            continue;
        }
        // The value fills exactly `width` bytes of a larger buffer.
        std::uint8_t buffer[16];
        // The 0xAA fill exposes any byte Get leaves alone. Reading eight bytes back as one number
        // matches the default only if Get clears the bytes past the stored width; for example,
        // width 4 holding 5060 must leave bytes 4 to 7 zero.
        std::memset(buffer, 0xAA, sizeof buffer);
        ASSERT_EQ(p.Get(c.id, buffer, sizeof buffer), 0);
        long long value = 0;
        std::memcpy(&value, buffer, 8);
        EXPECT_EQ(value, c.number);
        // Writing all-ones of 8 bytes keeps exactly `width` of them.
        const long long ones = -1;
        // Set is handed eight 0xFF bytes, so counting the leading 0xFF bytes on read gives the
        // stored width. For example, a byte flag gives 1 and ids 28 and 29 give 8, with the count
        // capped at 8.
        ASSERT_EQ(p.Set(c.id, &ones, 8), 0);
        ASSERT_EQ(p.Get(c.id, buffer, sizeof buffer), 0);
        int kept = 0;
        while (kept < 8 && buffer[kept] == 0xFF) ++kept;
        // Id 16 is stored even, so all-ones comes back as FE FF FF FF and the count would be 0. Id
        // 46 reads sign-extended, so -1 fills all eight bytes and the count cannot show its width
        // of 4.
        if (c.id == 16) {
            EXPECT_EQ(buffer[0], 0xFE);  // even
        } else if (c.id != 46) {
            EXPECT_EQ(kept, c.width);
        }
    }
}

// One Set call and an optional read. result is what Set must return, read_length is the buffer
// size handed to Get, and only the first read_back.size() bytes of that buffer are compared.
struct SetCase {
    const char* name;
    int id;
    std::vector<std::uint8_t> data;
    int result;
    int read_length;
    std::vector<std::uint8_t> read_back;  // empty: do not read
};

// No terminating zero is added, so Set sees exactly the text's length.
std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}
// Little-endian, so 0x1234 gives 34 12 00 00.
std::vector<std::uint8_t> Le32(std::uint32_t v) {
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

class CopyRules : public testing::TestWithParam<SetCase> {};

TEST_P(CopyRules, SetThenGet) {
    const SetCase& c = GetParam();
    Parameters p;
    EXPECT_EQ(p.Set(c.id, c.data.data(), static_cast<int>(c.data.size())), c.result);
    if (c.read_back.empty()) return;
    // The 0xAA fill makes unwritten bytes visible, and the resize drops whatever lies past the
    // bytes being checked.
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(c.read_length), 0xAA);
    ASSERT_EQ(p.Get(c.id, buffer.data(), c.read_length), 0);
    buffer.resize(c.read_back.size());
    EXPECT_EQ(buffer, c.read_back);
}

// In these cases, two bytes 34 12 into the four-byte id 8 read back with zero upper bytes. 10001
// into id 16 is kept as 10000 and 20000 into id 52 as 20001, while 0 stays 0. The user agent takes
// 127 characters but not 128, and id 13 keeps nothing after its first zero byte. The service type
// is lowered, keeps only letters, digits and inner hyphens, is cut to 14, and keeps its old value
// when nothing is left. The DNS list drops the piece that is not an address.
INSTANTIATE_TEST_SUITE_P(
    Table, CopyRules,
    testing::Values(
        SetCase{"NumberLengthZeroRefused", 8, {}, -992, 0, {}},
        SetCase{"TwoBytesForAnIntClearUpperBytes", 8, {0x34, 0x12}, 0, 4, {0x34, 0x12, 0, 0}},
        SetCase{"IntIntoByteKeepsLowByte", 12, Le32(0x1234), 0, 4, {0x34, 0, 0, 0}},
        SetCase{"FourBytesIntoEightZeroExtend",
                28,
                Le32(0xFFFFFFFF),
                0,
                8,
                {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
        SetCase{"RtpMinimumStoredEven", 16, Le32(10001), 0, 4, Le32(10000)},
        SetCase{"RtpMaximumStoredOdd", 52, Le32(20000), 0, 4, Le32(20001)},
        SetCase{"RtpMaximumZeroStaysZero", 52, Le32(0), 0, 4, Le32(0)},
        SetCase{"UserAgentOf127Accepted", 9, Bytes(std::string(127, 'u')), 0, 0, {}},
        SetCase{"UserAgentOf128Refused", 9, Bytes(std::string(128, 'u')), -992, 0, {}},
        SetCase{"TextStopsAtZeroByte", 13, {'a', 'b', 0, 'c'}, 0, 4, {'a', 'b', 0, 0}},
        SetCase{"RealmLowered", 24, Bytes("Example.NET"), 0, 12,
                Bytes(std::string("example.net") + '\0')},
        SetCase{"ServiceTypeFiltered", 15, Bytes("-Voice Phone-"), 0, 12,
                Bytes(std::string("voicephone") + '\0')},
        SetCase{"ServiceTypeUnderscoreSkippedInnerHyphenKept", 15, Bytes("-Soft_Phone-X-"), 0, 12,
                Bytes(std::string("softphone-x") + '\0')},
        SetCase{"ServiceTypeOnlyHyphensKeepsOld", 15, Bytes("----"), 0, 9,
                Bytes(std::string("vdclient") + '\0')},
        SetCase{"ServiceTypeCutAt14", 15, Bytes("abcdefghijklmnopq"), 0, 15,
                Bytes(std::string("abcdefghijklmn") + '\0')},
        SetCase{"DnsListSkipsBadPieces", 48, Bytes("10.0.0.1,bad,127.0.0.53"), 0, 32,
                Bytes(std::string("10.0.0.1,127.0.0.53") + '\0')},
        SetCase{"ReadOnlyInstanceIdRefused", 25, Bytes("x"), -992, 0, {}},
        SetCase{"IdSevenRefused", 7, Le32(1), -992, 0, {}},
        SetCase{"IdAbove65Refused", 66, Le32(1), -992, 0, {}},
        SetCase{"IdOneAcceptedAndReadsZero", 1, Le32(7), 0, 4, Le32(0)}),
    [](const testing::TestParamInfo<SetCase>& info) { return std::string(info.param.name); });

// A Latin-1 locale built from the system's definitions into a private
// folder, in force while the object lives.
class Latin1Locale {
  public:
    // Builds the locale with localedef into the per-process folder, inside single quotes in the
    // shell command. create_directories returns false when the folder already exists, so that
    // case, like a failed command, leaves m_ready false and the test skips.
    Latin1Locale() {
        const std::string command = "localedef -i fr_FR -f ISO-8859-1 '" +
                                    (m_dir / "fr_FR.ISO-8859-1").string() + "' >/dev/null 2>&1";
        if (!std::filesystem::create_directories(m_dir) || std::system(command.c_str()) != 0) {
            return;
        }
        setenv("LOCPATH", m_dir.c_str(), 1);
        // LOCPATH is what lets setlocale find the locale built in the private folder.
        m_ready = std::setlocale(LC_CTYPE, "fr_FR.ISO-8859-1") != nullptr;
    }
    // Resets LC_CTYPE to "C" rather than to whatever was in force before, and removes the folder
    // without throwing if that fails.
    ~Latin1Locale() {
        std::setlocale(LC_CTYPE, "C");
        unsetenv("LOCPATH");
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    bool ready() const { return m_ready; }

  private:
    // Initialised before the constructor body runs, which uses it.
    std::filesystem::path m_dir =
        std::filesystem::temp_directory_path() / ("parameters-locale-" + std::to_string(getpid()));
    bool m_ready = false;
};

// The host program may set a locale whose letters reach beyond ASCII; the
// service type keeps ASCII letters and digits alone.
TEST(Parameters, ServiceTypeKeepsAsciiLettersWhateverTheLocale) {
    Latin1Locale locale;
    if (!locale.ready()) GTEST_SKIP() << "localedef cannot build a Latin-1 locale";
    // The filter must meet a byte that isalpha accepts here, or the test would show nothing.
    ASSERT_TRUE(std::isalpha(0xC9)) << "the locale counts \xC9 as a letter";
    Parameters p;
    // Mixes non-ASCII bytes, ASCII capitals, a hyphen and a digit. The expected text keeps only
    // the lowered ASCII letters, the inner hyphen and the digit.
    const std::string type = "Caf\xE9-T\xC9L\xE9phone2";
    ASSERT_EQ(p.Set(15, type.data(), static_cast<int>(type.size())), 0);
    char buffer[16] = {};
    ASSERT_EQ(p.Get(15, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "caf-tlphone2");
}

// Ids 14 and 54 to 56 cannot be read and id 7 is refused outright. A zero-length buffer is
// refused, a text that does not fit with its zero is refused rather than cut, and Set refuses a
// negative length.
TEST(Parameters, GetRefusals) {
    Parameters p;
    char buffer[64];
    EXPECT_EQ(p.Get(14, buffer, sizeof buffer), -992);  // write-only
    EXPECT_EQ(p.Get(54, buffer, sizeof buffer), -992);
    EXPECT_EQ(p.Get(55, buffer, sizeof buffer), -992);
    EXPECT_EQ(p.Get(56, buffer, sizeof buffer), -992);
    EXPECT_EQ(p.Get(7, buffer, sizeof buffer), -992);
    EXPECT_EQ(p.Get(8, buffer, 0), -992);
    EXPECT_EQ(p.Get(9, buffer, 17), -992);  // "Cisco ATA 186 SN/" needs 18
    EXPECT_EQ(p.Set(9, "x", -1), -992);
}

TEST(Parameters, InstanceIdNeedsRoomForItsZero) {
    Parameters p;
    // SetText can write id 25 even though Set refuses it. Its twelve characters need thirteen
    // bytes on read.
    p.SetText(25, "0123456789ab");
    char buffer[13];
    EXPECT_EQ(p.Get(25, buffer, 12), -992);
    EXPECT_EQ(p.Get(25, buffer, 13), 0);
}

TEST(Parameters, DnsListReturnsWhatFits) {
    Parameters p;
    const std::string list = "10.0.0.1,10.0.0.2,10.0.0.3";
    p.Set(48, list.data(), static_cast<int>(list.size()));
    char buffer[20];
    EXPECT_EQ(p.Get(48, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "10.0.0.1,10.0.0.2");
}

TEST(Parameters, KeepAliveReadsSignExtended) {
    Parameters p;
    const int value = -5;
    // The value is stored in four bytes, and an eight-byte read must give -5 rather than
    // 0xFFFFFFFB.
    p.Set(46, &value, 4);
    long long wide = 0;
    p.Get(46, &wide, 8);
    EXPECT_EQ(wide, -5);
}

TEST(DefaultTraceFileName, ReplacesOnlyTheFileNamesExtension) {
    // The dot in the folder "app.d" is not an extension, so ".vrx" is appended. ".bin" on the file
    // name is replaced, and an empty path falls back to "log.vrx".
    EXPECT_EQ(DefaultTraceFileName("/opt/app.d/bin/varnistrale"), "/opt/app.d/bin/varnistrale.vrx");
    EXPECT_EQ(DefaultTraceFileName("/opt/app/varnistrale.bin"), "/opt/app/varnistrale.vrx");
    EXPECT_EQ(DefaultTraceFileName(""), "log.vrx");
}

}  // namespace
}  // namespace telvane
