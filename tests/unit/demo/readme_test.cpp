// The README's list of what the program does not do is read by newcomers
// who use the program, not by hosts of the engine: the engine's own words
// belong in engine/README.md.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string Section(const std::string& text, const std::string& heading) {
    auto start = text.find("\n## " + heading + "\n");
    if (start == std::string::npos) return {};
    auto end = text.find("\n## ", start + 1);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TEST(Readme, WhatItDoesNotDoSpeaksAsAUserMeetsIt) {
    std::ifstream in(README_FILE);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string section = Section(text.str(), "What it does not do");
    ASSERT_FALSE(section.empty());
    for (const char* word : {"libre", "parameter", "VRX_", "Init", "-2000", "DTLS",
                             "telvane_driver", "engine", "libdns_sd", "backend"})
        EXPECT_EQ(section.find(word), std::string::npos) << word;
}

}  // namespace
