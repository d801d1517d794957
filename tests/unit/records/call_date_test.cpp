#include <climits>
#include <clocale>
#include <filesystem>

#include "records/call_date.h"
#include "records/cdr_file.h"
#include "records_fixture.h"

namespace {

std::time_t Utc(int year, int month, int day, int hour, int minute) {
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    return timegm(&fields);
}

}  // namespace

TEST(CallDate, ServiceDateBecomesLocalRecordFields) {
    const struct {
        const char* zone;
        const char* service;
        const char* time;
        const char* year;
    } cases[] = {
        {"EST5", "Sat, 05 Mar 2011 19:30:00 GMT", "05 Mar 02:30 PM", "2011"},
        // Crossing midnight backwards into the previous day and year.
        {"EST5", "Sat, 01 Jan 2011 03:10:59 GMT", "31 Dec 10:10 PM", "2010"},
        {"EST5", "Sat, 05 Mar 2011 17:05:00", "05 Mar 12:05 PM", "2011"},
        {"EST5", "Sat, 05 Mar 2011 05:00:00 GMT", "05 Mar 12:00 AM", "2011"},
        // Daylight-saving time by the rules in force at the call's date.
        {"EST5EDT,M3.2.0,M11.1.0", "Tue, 05 Jul 2011 19:30:00 GMT", "05 Jul 03:30 PM", "2011"},
        {"EST5EDT,M3.2.0,M11.1.0", "Sat, 05 Mar 2011 19:30:00 GMT", "05 Mar 02:30 PM", "2011"},
        // Beyond 2038.
        {"UTC0", "Mon, 01 Jan 2040 00:00:00 GMT", "01 Jan 12:00 AM", "2040"},
    };
    for (const auto& c : cases) {
        ScopedTimeZone zone(c.zone);
        const spCDR fields = spCDRListHandler::FormatCallDate(c.service, 0);
        EXPECT_EQ(fields.time, c.time) << c.zone << " " << c.service;
        EXPECT_EQ(fields.year, c.year) << c.zone << " " << c.service;
    }
}

TEST(CallDate, UnreadableServiceDatesGiveNow) {
    ScopedTimeZone zone("UTC0");
    const std::time_t now = Utc(2012, 2, 29, 13, 45);
    for (const char* text :
         {"", "05 Mar 2011 19:30:00", "Sat, 05 Foo 2011 19:30:00", "Sat, 31 Feb 2011 19:30:00",
          "Sat, 05 Mar 2011 24:00:00", "Sat, 05 Mar 2011 19:30"}) {
        const spCDR fields = spCDRListHandler::FormatCallDate(text, now);
        EXPECT_EQ(fields.time, "29 Feb 01:45 PM") << text;
        EXPECT_EQ(fields.year, "2012") << text;
    }
}

TEST(CallDate, AgeLimit) {
    ScopedTimeZone zone("UTC0");
    const std::time_t now = Utc(2011, 3, 31, 14, 0);  // limit at 30 days: 01 Mar 02:00 PM
    const struct {
        const char* time;
        const char* year;
        long days;
        bool kept;
    } cases[] = {
        {"01 Mar 02:00 PM", "2011", 30, false},  // exactly at the limit
        {"01 Mar 02:01 PM", "2011", 30, true},
        {"01 Mar 01:59 PM", "2011", 30, false},
        {"01 Mar 12:10 AM", "2011", 30, false},  // 00:10
        {"01 Mar 12:10 PM", "2011", 30, false},  // 12:10
        {"01 Apr 01:30 PM", "2011", 0, true},    // the future stays with 0 days
        {"31 Mar 01:59 PM", "2011", 0, false},
        {"31 Mar 02:01 PM", "2011", 0, true},
        {"31 Mar 01:30 PM", "2011", 0, false},  // 13:30 < 14:00
        {"31 Mar 01:30 AM", "2011", 0, false},
        {"05 Mar 02:30 PM", "2010", 365, false},
        {"05 Mar 02:30 PM", "2010", 400, true},
        // Any count of days, even one a damaged settings file holds, keeps
        // what is within it; a count below none is no count and drops
        // nothing.
        {"05 Mar 02:30 PM", "1900", LONG_MAX, true},
        {"31 Mar 01:59 PM", "2011", 2147483648L, true},
        {"05 Mar 02:30 PM", "1900", -1, true},
        {"31 Mar 01:59 PM", "2011", -1, true},
        {"31 Mar 02:01 PM", "2011", LONG_MIN, true},
        // Dates that cannot be read are kept, never silently dropped.
        {"", "2011", 30, true},
        {"00 Mar 02:00 PM", "2011", 30, true},
        {"30 Feb 02:00 PM", "2011", 30, true},
        {"01 Foo 02:00 PM", "2011", 30, true},
        {"01 Mar 13:00 PM", "2011", 30, true},
        {"01 Mar 02:00 PM", "", 30, true},
        {"01 Mar 02:00 XM", "2011", 30, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsWithinDaysToKeep(c.time, c.year, c.days, now), c.kept)
            << c.time << " " << c.year << " days " << c.days;
    }
}

TEST(CallDate, AgeLimitAcrossDaylightSavingChange) {
    ScopedTimeZone zone("EST5EDT,M3.2.0,M11.1.0");
    // 14 March 2011 12:00 EDT; one day back crosses the change of 13 March.
    const std::time_t now = Utc(2011, 3, 14, 16, 0);
    EXPECT_FALSE(IsWithinDaysToKeep("13 Mar 12:00 PM", "2011", 1, now));
    EXPECT_TRUE(IsWithinDaysToKeep("13 Mar 01:01 PM", "2011", 1, now));
}

// Locales built from the system's definitions into a private folder, so
// the test does not depend on which locales the machine has generated.
class LanguageSwitchTest : public RecordsTest {
  protected:
    static void SetUpTestSuite() {
        s_dir = std::filesystem::temp_directory_path() /
                ("records-locales-" + std::to_string(getpid()));
        std::filesystem::create_directories(s_dir);
        for (const char* name : {"en_US", "es_ES"}) {
            const std::string command = "localedef -i " + std::string(name) + " -f UTF-8 '" +
                                        (s_dir / (std::string(name) + ".UTF-8")).string() +
                                        "' >/dev/null 2>&1";
            s_ready = std::system(command.c_str()) == 0;
            if (!s_ready) return;
        }
        setenv("LOCPATH", s_dir.c_str(), 1);
    }
    static void TearDownTestSuite() {
        unsetenv("LOCPATH");
        std::error_code ignored;
        std::filesystem::remove_all(s_dir, ignored);
    }
    void SetUp() override {
        if (!s_ready) GTEST_SKIP() << "localedef cannot build the test locales";
        RecordsTest::SetUp();
    }
    void TearDown() override {
        std::setlocale(LC_ALL, "C");
        RecordsTest::TearDown();
    }
    static bool Use(const char* locale) { return std::setlocale(LC_ALL, locale) != nullptr; }

    static inline std::filesystem::path s_dir;
    static inline bool s_ready = false;
};

TEST_F(LanguageSwitchTest, EnglishToSpanishAndBackLosesNothing) {
    ScopedTimeZone zone("UTC0");
    g_settings.SetInt(SID_DAYS_TO_KEEP, 1000000);
    ASSERT_TRUE(Use("en_US.UTF-8"));
    m_list.LoginAs("1001");
    m_list.AddCDR("Mon, 05 Dec 2011 19:30:00 GMT", "Chile", "562", "$1", "01:00");
    m_list.AddCDR("Tue, 06 Dec 2011 09:15:00 GMT", "Peru", "511", "$2", "02:00");
    m_list.OnLoggedOut();
    std::vector<spCDR> written;
    ASSERT_EQ(ReadCDRFile(AccountFile("1001"), written), spCDRReadResult::kRead);

    ASSERT_TRUE(Use("es_ES.UTF-8"));
    m_list.LoginAs("1001");
    EXPECT_EQ(m_list.GetCount(), 2);
    m_list.AddCDR("Wed, 07 Dec 2011 20:00:00 GMT", "Cuba", "53", "$3", "03:00");
    EXPECT_EQ(m_list.GetCDRByNumber(3)->time, "07 Dec 08:00 PM");
    m_list.OnLoggedOut();

    ASSERT_TRUE(Use("en_US.UTF-8"));
    m_list.LoginAs("1001");
    ASSERT_EQ(m_list.GetCount(), 3);
    EXPECT_EQ(m_list.GetCDRByNumber(1)->time, "05 Dec 07:30 PM");
    EXPECT_EQ(m_list.GetCDRByNumber(2)->time, "06 Dec 09:15 AM");
    m_list.OnLoggedOut();
    std::vector<spCDR> after;
    ASSERT_EQ(ReadCDRFile(AccountFile("1001"), after), spCDRReadResult::kRead);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0], written[0]);
    EXPECT_EQ(after[1], written[1]);
}

TEST_F(LanguageSwitchTest, RecordsInTheLocaleNamesStillReadAndOthersAreKept) {
    ScopedTimeZone zone("UTC0");
    ASSERT_TRUE(Use("es_ES.UTF-8"));
    const std::time_t now = Utc(2011, 12, 31, 12, 0);
    EXPECT_FALSE(IsWithinDaysToKeep("05 dic 02:30 ", "2011", 10, now));
    EXPECT_TRUE(IsWithinDaysToKeep("25 dic 02:30 ", "2011", 10, now));
    ASSERT_TRUE(Use("en_US.UTF-8"));
    // Under English the Spanish month is unknown: the record stays.
    EXPECT_TRUE(IsWithinDaysToKeep("05 dic 02:30 ", "2011", 10, now));
}
