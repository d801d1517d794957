#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <set>
#include <string>

#include "engine_binding.h"

namespace {

std::string RunCommand(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    pclose(pipe);
    return output;
}

TEST(Exports, OnlyTheNinetyThreeOrdinalsAndTheNotifierDescriptorLeaveTheLibrary) {
    const std::string symbols = RunCommand(std::string("nm -D --defined-only ") + TELVANE_LIBRARY);
    std::set<std::string> names;
    std::size_t start = 0;
    while (start < symbols.size()) {
        const std::size_t end = symbols.find('\n', start);
        const std::string line = symbols.substr(start, end - start);
        names.insert(line.substr(line.rfind(' ') + 1));
        start = end == std::string::npos ? symbols.size() : end + 1;
    }
    std::set<std::string> expected;
    for (int n = 1; n <= 93; ++n) expected.insert("telvane_ord_" + std::to_string(n));
    expected.insert("telvane_notify_fd");
    EXPECT_EQ(names, expected);
}

TEST(Exports, SharedOrdinalsAreOneFunction) {
    driver::EngineBinding engine(TELVANE_LIBRARY);
    ASSERT_TRUE(engine.loaded()) << engine.error();
    EXPECT_EQ(engine.bound_count(), 93);
    const std::pair<int, int> same[] = {{58, 64}, {24, 26}, {27, 28}, {45, 46}, {48, 72}, {62, 85},
                                        {63, 86}, {65, 66}, {67, 69}, {67, 75}, {68, 70}, {68, 73}};
    for (const auto& [a, b] : same)
        EXPECT_EQ(engine.Ordinal(a), engine.Ordinal(b)) << a << " " << b;
    EXPECT_NE(engine.Ordinal(11), engine.Ordinal(12));
}

// Every row of the slot table: the slot number is the operation's place in
// the interface object, and the library's interface holds that ordinal's
// export there.
TEST(Exports, InterfaceObjectFollowsTheSlotTable) {
    driver::EngineBinding engine(TELVANE_LIBRARY);
    ASSERT_TRUE(engine.loaded()) << engine.error();
    const QelSipEngine* api = ENGINE_CALL(engine, 1);
    ASSERT_NE(api, nullptr);
    struct Row {
        int slot;
        const char* operation;
        std::size_t offset;
        int ordinal;
    };
#define SLOT_ROW(slot, operation, ordinal) \
    {slot, #operation, offsetof(QelSipEngine, operation), ordinal},
    const Row rows[] = {VRX_INTERFACE_SLOTS(SLOT_ROW)};
#undef SLOT_ROW
    ASSERT_EQ(std::size(rows) * sizeof(void*), sizeof(QelSipEngine));
    std::set<int> slots;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.operation);
        EXPECT_TRUE(slots.insert(row.slot).second);
        EXPECT_EQ(row.offset, static_cast<std::size_t>(row.slot) * sizeof(void*));
        void* entry = nullptr;
        std::memcpy(&entry, reinterpret_cast<const unsigned char*>(api) + row.offset, sizeof entry);
        EXPECT_NE(entry, nullptr);
        EXPECT_EQ(entry, engine.Ordinal(row.ordinal)) << "ordinal " << row.ordinal;
    }
}

}  // namespace
