/*
 * Tests the check that runs on message catalogues before the toolkit loads them, and the start-up
 * step that uses it. MakeCatalogue lays out small catalogues in either byte order, WithPluralRule
 * puts a chosen plural rule in a catalogue's header, and PutWord damages shipped or built
 * catalogues at chosen offsets. CatalogueProblem must return "" for sound catalogues and a text
 * otherwise. The start-up tests write catalogues into a temporary folder, call UseCatalogues and
 * look up a translation through the toolkit, then clear the toolkit's translations with
 * wxTranslations::Set(nullptr) so no loaded catalogue outlives the test.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <wx/init.h>
#include <wx/translation.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "locale/catalogue_check.h"
#include "locale/plural_forms_check.h"
#include "peers/temp_dir.h"
#include "startup/catalogues.h"

namespace fs = std::filesystem;

namespace {

// LOCALE_DIR comes from the build. A missing file reads as empty, which the size checks below
// catch.
std::string Shipped(const std::string& name) {
    std::ifstream in(std::string(LOCALE_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes the least significant byte first unless big_endian is set.
void PutWord(std::string& bytes, std::size_t at, std::uint32_t value, bool big_endian = false) {
    for (int k = 0; k < 4; ++k)
        bytes[at + k] = static_cast<char>(value >> (big_endian ? 8 * (3 - k) : 8 * k));
}

// Always reads little-endian, so offsets taken from the shipped file assume it is stored that way.
std::uint32_t Word(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int k = 0; k < 4; ++k)
        value |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + k])) << (8 * k);
    return value;
}

// A catalogue as msgfmt lays it out: header, both tables, a hash table of
// hash_size slots naming each string in turn, then the strings.
std::string MakeCatalogue(const std::vector<std::pair<std::string, std::string>>& entries,
                          bool big_endian, std::uint32_t hash_size) {
    const auto n = static_cast<std::uint32_t>(entries.size());
    // The header is 28 bytes and each table entry 8 bytes (length, then offset). For kEntries with
    // n = 3 and hash_size 5, the originals sit at 28, the translations at 52, the hash table at 76
    // and the strings from 96.
    const std::uint32_t originals = 28, translations = 28 + 8 * n, hash = 28 + 16 * n;
    // The zero fill leaves the revision word at offset 4 as 0.
    std::string bytes(hash + 4 * hash_size, '\0');
    std::string strings;
    const auto put = [&](std::size_t at, std::uint32_t value) {
        PutWord(bytes, at, value, big_endian);
    };
    put(0, 0x950412de);
    put(8, n);
    put(12, originals);
    put(16, translations);
    put(20, hash_size);
    put(24, hash);
    // Slot k names entry k+1 while k < n, and holds 0, an empty slot, after that.
    for (std::uint32_t k = 0; k < hash_size; ++k) put(hash + 4 * k, k < n ? k + 1 : 0);
    const std::size_t base = bytes.size();
    for (std::uint32_t k = 0; k < n; ++k) {
        for (int side = 0; side < 2; ++side) {
            const std::string& text = side == 0 ? entries[k].first : entries[k].second;
            const std::uint32_t table = side == 0 ? originals : translations;
            put(table + 8 * k, static_cast<std::uint32_t>(text.size()));
            // Offsets are positions in the file, and lengths leave out the zero appended after
            // each string.
            put(table + 8 * k + 4, static_cast<std::uint32_t>(base + strings.size()));
            strings += text + '\0';
        }
    }
    return bytes + strings;
}

// The empty original carries the header text with its character set.
const std::vector<std::pair<std::string, std::string>> kEntries = {
    {"", "Content-Type: text/plain; charset=UTF-8\n"},
    {"Call failed", "Llamada fallida"},
    {"Connected", "Conectado"},
};

// A messages catalogue whose header carries this plural rule, with one
// plural entry: "%d call" has the forms "form 0" to "form 5".
std::string WithPluralRule(const std::string& rule) {
    using namespace std::string_literals;
    // The s suffix keeps the embedded zero bytes that separate singular from plural and the six
    // forms from one another. Six forms cover every rule in kRealRules.
    return MakeCatalogue(
        {{"", "Content-Type: text/plain; charset=UTF-8\nPlural-Forms: " + rule + "\n"},
         {"Call failed", "Llamada fallida"},
         {"%d call\0%d calls"s, "form 0\0form 1\0form 2\0form 3\0form 4\0form 5"s}},
        false, 0);
}

// Plural rules as languages write them (Breton's as CLDR writes it, the
// longest in use), with the form some counts take.
struct RealRule {
    const char* language;
    const char* rule;
    // Each pair is a count and the index of the form that count must select.
    std::vector<std::pair<unsigned, int>> forms;
};
const RealRule kRealRules[] = {
    {"English", "nplurals=2; plural=(n != 1);", {{1, 0}, {0, 1}, {2, 1}}},
    {"Arabic",
     "nplurals=6; plural=(n==0 ? 0 : n==1 ? 1 : n==2 ? 2 : n%100>=3 && n%100<=10 ? 3 : "
     "n%100>=11 ? 4 : 5);",
     {{0, 0}, {1, 1}, {2, 2}, {105, 3}, {11, 4}, {100, 5}}},
    {"Russian",
     "nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || "
     "n%100>=20) ? 1 : 2);",
     {{21, 0}, {3, 1}, {11, 2}, {25, 2}}},
    {"Czech", "nplurals=3; plural=(n==1) ? 0 : (n>=2 && n<=4) ? 1 : 2;", {{1, 0}, {4, 1}, {5, 2}}},
    {"Polish",
     "nplurals=3; plural=(n==1 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2);",
     {{1, 0}, {22, 1}, {12, 2}}},
    {"Slovenian",
     "nplurals=4; plural=(n%100==1 ? 0 : n%100==2 ? 1 : n%100==3 || n%100==4 ? 2 : 3);",
     {{101, 0}, {2, 1}, {4, 2}, {5, 3}}},
    {"Breton",
     "nplurals=5; plural=(n % 10 == 1 && n % 100 != 11 && n % 100 != 71 && n % 100 != 91) ? 0 "
     ": ((n % 10 == 2 && n % 100 != 12 && n % 100 != 72 && n % 100 != 92) ? 1 : ((((n % 10 == "
     "3 || n % 10 == 9) && (n % 100 < 10 || n % 100 > 19)) && (n % 100 < 70 || n % 100 > 79)) "
     "&& (n % 100 < 90 || n % 100 > 99)) ? 2 : ((n != 0 && n % 1000000 == 0) ? 3 : 4));",
     {{1, 0}, {2, 1}, {3, 2}, {1000000, 3}, {5, 4}, {11, 4}}},
};

// Wraps the English rule in depth parentheses, so Nested(2) gives "nplurals=2; plural=((n !=
// 1));".
std::string Nested(int depth) {
    return "nplurals=2; plural=" + std::string(depth, '(') + "n != 1" + std::string(depth, ')') +
           ";";
}

void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    // Truncates, so each case replaces the file the case before it left.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

TEST(CatalogueCheck, ShippedAndWellFormedCataloguesPass) {
    for (const char* name : {"en/en.mo", "en/messages.mo", "es/es.mo", "es/messages.mo"}) {
        const std::string bytes = Shipped(name);
        // The size floor catches a shipped file that was not found and so read as empty.
        ASSERT_GT(bytes.size(), 1000u) << name;
        EXPECT_EQ(CatalogueProblem(bytes), "") << name;
    }
    for (bool big_endian : {false, true}) {
        // Both byte orders are built, once without a hash table and once with five slots.
        EXPECT_EQ(CatalogueProblem(MakeCatalogue(kEntries, big_endian, 0)), "");
        EXPECT_EQ(CatalogueProblem(MakeCatalogue(kEntries, big_endian, 5)), "");
    }
}

TEST(CatalogueCheck, DamagedCataloguesAreRefused) {
    const std::string good = Shipped("es/messages.mo");
    const std::uint32_t count = Word(good, 8);
    const std::uint32_t originals = Word(good, 12);
    const std::uint32_t translations = Word(good, 16);
    const auto size = static_cast<std::uint32_t>(good.size());
    ASSERT_GT(count, 10u);
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"cut inside the header", good.substr(0, 20)},
        {"cut to a third", good.substr(0, good.size() / 3)},
        {"cut before the last NUL", good.substr(0, good.size() - 1)},
        {"no entries", MakeCatalogue({}, false, 0)},
        {"bad magic", good},
        {"unknown revision", good},
        {"offset and length that wrap", good},
        {"length past the end", good},
        {"string not terminated", good},
        {"count whose table size wraps", good},
        {"table outside the file", good},
        {"misaligned table", good},
        {"hash table outside the file", MakeCatalogue(kEntries, false, 5)},
        {"hash slot naming no string", MakeCatalogue(kEntries, true, 5)},
    };
    // Turns one bit of the first word.
    PutWord(cases[5].bytes, 0, 0x950412df);
    // Puts revision 2 in the word's upper half.
    PutWord(cases[6].bytes, 4, 2u << 16);
    // Entry 5's offset 0xfffffff0 plus length 0x20 wraps past 2^32 to 0x10, so a check that adds
    // in 32 bits would pass it.
    PutWord(cases[7].bytes, originals + 8 * 5, 0x20);
    PutWord(cases[7].bytes, originals + 8 * 5 + 4, 0xfffffff0);
    // A length equal to the file's size runs past the end from any non-zero offset.
    PutWord(cases[8].bytes, translations + 8 * 3, size);
    // One less than the stored length puts the string's last character, not its zero, at offset
    // plus length.
    PutWord(cases[9].bytes, translations + 8 * 3, Word(good, translations + 8 * 3) - 1);
    // 8 times 0x20000000 is 2^32, so in 32 bits the table size wraps back to 8 * count.
    PutWord(cases[10].bytes, 8, 0x20000000 + count);
    // Only four bytes remain after this offset, too few for the table.
    PutWord(cases[11].bytes, 16, size - 4);
    // An offset two past the original one is not a multiple of four.
    PutWord(cases[12].bytes, 12, originals + 2);
    // Moves the hash table from 76 to 140, which lands among the strings of this 186-byte
    // catalogue.
    PutWord(cases[13].bytes, 24, Word(cases[13].bytes, 24) + 64);
    // The hash table starts at 28 + 16 * 3 = 76, so this is its second slot, rewritten big-endian
    // to match the catalogue and naming string 9.
    PutWord(cases[14].bytes, 28 + 16 * 3 + 4, 9, true);  // 3 strings
    for (const Case& c : cases) EXPECT_NE(CatalogueProblem(c.bytes), "") << c.name;
}

// Start-up's catalogue step with a damaged messages.mo beside a sound
// layout catalogue: no crash, and the step reports that the language's
// texts are not all there, so the program goes on untranslated.
TEST(CatalogueCheck, StartUpGoesOnWithoutADamagedCatalogue) {
    wxInitializer init;
    peers::TempDir dir("catalogues");
    const fs::path folder = dir / "locale";
    const std::string good = Shipped("es/messages.mo");
    std::string wrapped = good;
    // Applies the same wrapping entry as the damaged-catalogue case, this time to a copy.
    PutWord(wrapped, Word(good, 12) + 8 * 5, 0x20);
    PutWord(wrapped, Word(good, 12) + 8 * 5 + 4, 0xfffffff0);
    // No entries, yet the toolkit reads the first one's texts (found by
    // fuzzing).
    const unsigned char empty[] = {0xde, 0x12, 0x04, 0x95, 0xff, 0xff, 0x01, 0x00, 0,    0,
                                   0,    0,    0x08, 0,    0,    0,    0,    0,    0,    0,
                                   0,    0,    0,    0,    0x7f, 0xff, 0xff, 0xff, 0xff, 0x3a,
                                   0xff, 0xff, 0x12, 0x04, 0x95, 0x64, 0,    0x01, 0,    0x40,
                                   0,    0,    0,    0x40, 0,    0,    0,    0};
    const std::pair<const char*, std::string> cases[] = {
        {"cut to a third", good.substr(0, good.size() / 3)},
        {"offset and length that wrap", wrapped},
        {"no entries", std::string(reinterpret_cast<const char*>(empty), sizeof empty)},
        // Overflowed the stack in the toolkit's plural parser.
        {"plural rule nested 20,000 deep", WithPluralRule(Nested(20000))},
    };
    // A sound es.mo stays beside each damaged messages.mo, so only the messages catalogue can
    // cause the failure.
    Write(folder / "es" / "es.mo", Shipped("es/es.mo"));
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        Write(folder / "es" / "messages.mo", bytes);
        // The step reports failure and the lookup falls back to the untranslated text.
        EXPECT_FALSE(UseCatalogues("es", folder.string()));
        EXPECT_EQ(wxGetTranslation("Call failed", "messages"), "Call failed");
    }
    Write(folder / "es" / "messages.mo", good);
    // Writing the good catalogue back shows that the same folder then loads and translates.
    EXPECT_TRUE(UseCatalogues("es", folder.string()));
    EXPECT_EQ(wxGetTranslation("Call failed", "messages"), "Llamada fallida");
    wxTranslations::Set(nullptr);
}

// The plural rules of real languages pass the check and count as the
// language counts; a rule beyond what any language needs, or with more
// after its end, is refused before the toolkit's parser meets it.
TEST(CatalogueCheck, PluralRulesOfLanguagesPassAndRulesBeyondThemAreRefused) {
    wxInitializer init;
    peers::TempDir dir("catalogues");
    const fs::path folder = dir / "locale";
    Write(folder / "es" / "es.mo", Shipped("es/es.mo"));
    for (const RealRule& real : kRealRules) {
        SCOPED_TRACE(real.language);
        const std::string bytes = WithPluralRule(real.rule);
        EXPECT_EQ(CatalogueProblem(bytes), "");
        Write(folder / "es" / "messages.mo", bytes);
        // Each rule must also load through the toolkit and select, for every listed count, the
        // form the language uses. For example, Arabic's 105 takes form 3 because 105 % 100 is 5.
        ASSERT_TRUE(UseCatalogues("es", folder.string()));
        for (const auto& [count, form] : real.forms) {
            EXPECT_EQ(wxGetTranslation("%d call", "%d calls", count, "messages").ToStdString(),
                      "form " + std::to_string(form))
                << count;
        }
    }
    wxTranslations::Set(nullptr);
    // A rule at exactly the depth bound passes, and so does blank space after the final semicolon.
    EXPECT_EQ(CatalogueProblem(WithPluralRule(Nested(kPluralFormsMaxDepth))), "");
    EXPECT_EQ(CatalogueProblem(WithPluralRule("nplurals=2; plural=(n != 1); \t")), "");

    std::string long_rule = "nplurals=2; plural=n==1";
    while (long_rule.size() <= kPluralFormsMaxBytes) long_rule += " || n==1";
    const std::pair<const char*, std::string> refused[] = {
        {"nested 20,000 deep", Nested(20000)},
        {"nested one deeper than the bound", Nested(kPluralFormsMaxDepth + 1)},
        {"longer than the bound", long_rule + ";"},
        {"text after the rule's end", "nplurals=2; plural=(n != 1); x"},
    };
    for (const auto& [name, rule] : refused)
        EXPECT_NE(CatalogueProblem(WithPluralRule(rule)), "") << name;
}

// The catalogue step looks where the toolkit's own search looks: in the
// program's layout (<folder>/es/), in the standard one
// (<folder>/es/LC_MESSAGES/, first when both hold a catalogue) and under
// the toolkit's other prefixes ($LC_PATH here).
TEST(CatalogueCheck, StartUpFindsCataloguesWhereTheToolkitLooks) {
    wxInitializer init;
    const std::string es = Shipped("es/es.mo");
    const std::string messages = Shipped("es/messages.mo");
    const std::string cut = messages.substr(0, messages.size() / 3);
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;  // under the prefix
        bool under_lc_path;
    } cases[] = {
        {"the program's layout", {{"es/es.mo", es}, {"es/messages.mo", messages}}, false},
        {"the standard layout",
         {{"es/LC_MESSAGES/es.mo", es}, {"es/LC_MESSAGES/messages.mo", messages}},
         false},
        {"both layouts",
         {{"es/es.mo", es}, {"es/LC_MESSAGES/messages.mo", messages}, {"es/messages.mo", cut}},
         false},
        {"the standard layout under $LC_PATH",
         {{"es/LC_MESSAGES/es.mo", es}, {"es/LC_MESSAGES/messages.mo", messages}},
         true},
    };
    // In "both layouts" the program layout holds a cut messages.mo. The step succeeds and
    // translates only because the standard layout's copy is taken first.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peers::TempDir dir("catalogues");
        const fs::path folder = dir / "locale";
        // Only the last case writes under a separate lc_path folder. folder is created even when
        // it stays empty, so the step is always given an existing folder.
        const fs::path prefix = c.under_lc_path ? dir / "lc_path" : folder;
        fs::create_directories(folder);
        for (const auto& [name, bytes] : c.files) Write(prefix / name, bytes);
        // LC_PATH is unset straight after the call so later cases search without it.
        if (c.under_lc_path) setenv("LC_PATH", prefix.c_str(), 1);
        EXPECT_TRUE(UseCatalogues("es", folder.string()));
        unsetenv("LC_PATH");
        EXPECT_EQ(wxGetTranslation("Call failed", "messages"), "Llamada fallida");
    }
    wxTranslations::Set(nullptr);
}
