// The call history of the real program driven from the keyboard, as a user
// meets it: the list takes the keys from its opening and after a click on a
// row, and they scroll it.

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "desktop_tools.h"
#include "program_fixture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr char kHistoryTitle[] = "Call history";
// The clock button of the full main window, as it first opens.
constexpr desktop::Point kHistoryButton{267, 569};
// A row of the list, and the rows' area left of the scroll bar, in the
// history window.
constexpr desktop::Point kRow{300, 250};
constexpr int kRowsTop = 60;
constexpr int kRowsWidth = 680;
constexpr int kRowsHeight = 390;

// The account's records file with count calls, an hour apart, the newest an
// hour ago, as the program writes it.
std::string RecordsFile(int count) {
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<list>\n  <CDR_list>\n";
    const std::time_t now = std::time(nullptr);
    for (int k = 1; k <= count; ++k) {
        const std::time_t when = now - std::time_t{count - k + 1} * 3600;
        std::tm local{};
        localtime_r(&when, &local);
        char time[32];
        char year[8];
        std::strftime(time, sizeof time, "%d %b %I:%M %p", &local);
        std::strftime(year, sizeof year, "%Y", &local);
        const std::string fields[][2] = {{"number", std::to_string(k)},
                                         {"time", time},
                                         {"year", year},
                                         {"location", "Chile"},
                                         {"tel_number", "5622" + std::to_string(100000 + k)},
                                         {"amount", "USD 0.10"},
                                         {"duration", "00:12"}};
        text += "    <CDR>\n";
        for (const auto& [name, value] : fields)
            text += "      <" + name + " value=\"" + value + "\"/>\n";
        text += "    </CDR>\n";
    }
    return text + "  </CDR_list>\n</list>\n";
}

}  // namespace

class HistoryKeysTest : public ProgramFixture {
  protected:
    HistoryKeysTest() : ProgramFixture("history_keys_gui") {}

    // The screen's rows as they show now, kept under name.
    static void Rows(const std::string& name) { desktop::Screenshot("history_keys_" + name); }
    long Differ(const std::string& first, const std::string& second) const {
        const desktop::Point at = desktop::Position(m_history);
        const std::string area = std::to_string(kRowsWidth) + "x" + std::to_string(kRowsHeight) +
                                 "+" + std::to_string(at.x) + "+" + std::to_string(at.y + kRowsTop);
        return desktop::Difference("history_keys_" + first, "history_keys_" + second, area);
    }

    peers::ServiceStub m_service{DemoService()};
    std::string m_history;
};

// The list used to leave the keyboard where it was (End, Home and Page Down
// did nothing, before and after a click on a row): with 3,000 calls the
// oldest was reached only with the scroll thumb or the wheel.
TEST_F(HistoryKeysTest, TheListScrollsByTheKeyboardFromItsOpeningAndAfterAClick) {
    PointAt(m_service);
    const fs::path folder = m_home.path() / "data/Varnistrale/1001";
    fs::create_directories(folder);
    peers::WriteFile(folder / "cdr_list.xml", RecordsFile(60));
    peers::ChildProcess program;
    const std::string main = StartAndLogIn(program);
    ASSERT_FALSE(main.empty()) << program.Log();
    desktop::Click(main, kHistoryButton.x, kHistoryButton.y);
    m_history = desktop::WaitForWindow(kHistoryTitle, 10s);
    ASSERT_FALSE(m_history.empty()) << program.Log();
    Rows("newest");

    // The oldest calls as the wheel shows them.
    desktop::Run("xdotool mousemove --window " + m_history + " " + std::to_string(kRow.x) + " " +
                 std::to_string(kRow.y) + " click --repeat 40 --delay 20 5");
    Rows("wheel_end");
    ASSERT_GT(Differ("newest", "wheel_end"), 0) << "the wheel scrolls the list";
    desktop::Run("xdotool click --repeat 40 --delay 20 4");
    Rows("wheel_back");
    ASSERT_EQ(Differ("newest", "wheel_back"), 0);

    desktop::Keys(m_history, "End");
    Rows("end");
    EXPECT_EQ(Differ("end", "wheel_end"), 0) << "End shows the oldest calls";
    desktop::Keys(m_history, "Home");
    Rows("home");
    EXPECT_EQ(Differ("home", "newest"), 0) << "Home shows the newest calls";
    desktop::Keys(m_history, "Page_Down");
    Rows("page_down");
    EXPECT_GT(Differ("page_down", "newest"), 0) << "Page Down scrolls";
    EXPECT_GT(Differ("page_down", "wheel_end"), 0) << "by a page";
    desktop::Keys(m_history, "Home");

    desktop::Click(m_history, kRow.x, kRow.y);
    desktop::Keys(m_history, "End");
    Rows("click_end");
    EXPECT_EQ(Differ("click_end", "wheel_end"), 0) << "End after a click on a row";

    desktop::Keys(m_history, "Escape");
    EXPECT_TRUE(desktop::WaitForWindowGone(kHistoryTitle, 5s));
    EXPECT_TRUE(ExitedWith(program.Stop(10s), 0));
}
