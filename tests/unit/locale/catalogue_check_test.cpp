#include <gtest/gtest.h>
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
#include "peers/temp_dir.h"
#include "startup/catalogues.h"

namespace fs = std::filesystem;

namespace {

std::string Shipped(const std::string& name) {
    std::ifstream in(std::string(LOCALE_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void PutWord(std::string& bytes, std::size_t at, std::uint32_t value, bool big_endian = false) {
    for (int k = 0; k < 4; ++k)
        bytes[at + k] = static_cast<char>(value >> (big_endian ? 8 * (3 - k) : 8 * k));
}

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
    const std::uint32_t originals = 28, translations = 28 + 8 * n, hash = 28 + 16 * n;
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
    for (std::uint32_t k = 0; k < hash_size; ++k) put(hash + 4 * k, k < n ? k + 1 : 0);
    const std::size_t base = bytes.size();
    for (std::uint32_t k = 0; k < n; ++k) {
        for (int side = 0; side < 2; ++side) {
            const std::string& text = side == 0 ? entries[k].first : entries[k].second;
            const std::uint32_t table = side == 0 ? originals : translations;
            put(table + 8 * k, static_cast<std::uint32_t>(text.size()));
            put(table + 8 * k + 4, static_cast<std::uint32_t>(base + strings.size()));
            strings += text + '\0';
        }
    }
    return bytes + strings;
}

const std::vector<std::pair<std::string, std::string>> kEntries = {
    {"", "Content-Type: text/plain; charset=UTF-8\n"},
    {"Call failed", "Llamada fallida"},
    {"Connected", "Conectado"},
};

}  // namespace

TEST(CatalogueCheck, ShippedAndWellFormedCataloguesPass) {
    for (const char* name : {"en/en.mo", "en/messages.mo", "es/es.mo", "es/messages.mo"}) {
        const std::string bytes = Shipped(name);
        ASSERT_GT(bytes.size(), 1000u) << name;
        EXPECT_EQ(CatalogueProblem(bytes), "") << name;
    }
    for (bool big_endian : {false, true}) {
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
    PutWord(cases[5].bytes, 0, 0x950412df);
    PutWord(cases[6].bytes, 4, 2u << 16);
    PutWord(cases[7].bytes, originals + 8 * 5, 0x20);
    PutWord(cases[7].bytes, originals + 8 * 5 + 4, 0xfffffff0);
    PutWord(cases[8].bytes, translations + 8 * 3, size);
    PutWord(cases[9].bytes, translations + 8 * 3, Word(good, translations + 8 * 3) - 1);
    PutWord(cases[10].bytes, 8, 0x20000000 + count);
    PutWord(cases[11].bytes, 16, size - 4);
    PutWord(cases[12].bytes, 12, originals + 2);
    PutWord(cases[13].bytes, 24, Word(cases[13].bytes, 24) + 64);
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
    fs::create_directories(folder / "es");
    const std::string good = Shipped("es/messages.mo");
    std::string wrapped = good;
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
    };
    const auto write = [](const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    };
    write(folder / "es" / "es.mo", Shipped("es/es.mo"));
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        write(folder / "es" / "messages.mo", bytes);
        EXPECT_FALSE(UseCatalogues("es", folder.string()));
        EXPECT_EQ(wxGetTranslation("Call failed", "messages"), "Call failed");
    }
    write(folder / "es" / "messages.mo", good);
    EXPECT_TRUE(UseCatalogues("es", folder.string()));
    EXPECT_EQ(wxGetTranslation("Call failed", "messages"), "Llamada fallida");
    wxTranslations::Set(nullptr);
}
