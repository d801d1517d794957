#include <gtest/gtest.h>

#include "core/text_format.h"
#include "settings/autostart.h"

TEST(FormatText, FillsPlaceholdersInTurnAndNeverReadsPastTheArguments) {
    const struct {
        const char* format;
        std::initializer_list<wxString> arguments;
        const char* expected;
    } cases[] = {
        {"%s - account %s", {"Varnistrale", "1001"}, "Varnistrale - account 1001"},
        {"Technical details: %d %s",
         {"503", "Service Unavailable"},
         "Technical details: 503 Service Unavailable"},
        {"%s could not log you in.\n\n%s",
         {"Varnistrale"},
         "Varnistrale could not log you in.\n\n"},
        {"100%% sure %x %n %s", {"yes"}, "100% sure %x %n yes"},
        {"no placeholders", {"ignored"}, "no placeholders"},
        {"trailing %", {}, "trailing %"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatText(c.format, c.arguments), c.expected) << c.format;
}

TEST(PercentEncode, KeepsOnlyUnreservedCharacters) {
    EXPECT_EQ(PercentEncode("1001"), "1001");
    EXPECT_EQ(PercentEncode("12&pin=3 4/#"), "12%26pin%3D3%204%2F%23");
    EXPECT_EQ(PercentEncode(wxString::FromUTF8("año")), "a%C3%B1o");
    EXPECT_EQ(PercentEncode("a-b.c_d~e"), "a-b.c_d~e");
}

TEST(AutoStartCommand, QuotesThePathByTheDesktopEntryRules) {
    EXPECT_EQ(MakeAutoStartCommand("/opt/Varnistrale/Varnistrale"),
              "\"/opt/Varnistrale/Varnistrale\" -auto");
    EXPECT_EQ(MakeAutoStartCommand("/home/a b/$x`y\"z%/V"),
              "\"/home/a b/\\\\$x\\\\`y\\\\\"z%%/V\" -auto");
    EXPECT_EQ(MakeAutoStartCommand("/a\\b"), "\"/a\\\\\\\\b\" -auto");
    EXPECT_EQ(MakeAutoStartCommand(""), "");
    EXPECT_EQ(MakeAutoStartCommand("/a\nExec=/bin/evil"), "");
}
