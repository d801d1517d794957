#include <gtest/gtest.h>

#include <cstdio>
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

TEST(Exports, OnlyTheNinetyThreeOrdinalsLeaveTheLibrary) {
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
    const QelSipEngine* api = ENGINE_CALL(engine, 1);
    ASSERT_NE(api, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(api->Init), engine.Ordinal(2));
    EXPECT_EQ(reinterpret_cast<void*>(api->SetSipMessageCallback), engine.Ordinal(93));
    EXPECT_EQ(reinterpret_cast<void*>(api->TransferAttended), engine.Ordinal(22));
}

}  // namespace
