/*
 * Test fixture for the records code: each test gets a temporary home with the settings config
 * created, the settings initialised and the brand loaded, and a scope guard sets the TZ variable
 * for checks that depend on local time.
 */
#pragma once

#include <gtest/gtest.h>

#include "wx_printers.h"

#include <array>
#include <cstdlib>
#include <ctime>
#include <string>

#include <wx/string.h>

#include "records/cdr_list_handler.h"
#include "settings/setting_schema.h"
#include "settings/settings_config.h"
#include "settings/settings_store.h"
#include "temp_home.h"

// A private home with the program's settings and brand, and a records list
// of its own.
class RecordsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        CreateSettingsConfig("Test Phone", "Test Vendor", m_home.Files());
        // Init runs only after the config exists, and reads this fixture's own copy of the
        // definitions table.
        ASSERT_TRUE(g_settings.Init(m_table.data()));
        m_home.LoadBrand({{"APP_NAME", "Test Phone"}});
    }
    void TearDown() override {
        // Undoes SetUp in reverse order: the settings are reset before the config they were built
        // on is destroyed.
        g_settings.Reset();
        DestroySettingsConfig();
    }

    wxString AccountFile(const char* account) const {
        // The "Test Phone" folder matches the name given in SetUp, so change both together.
        return wxString::FromUTF8(m_home.path()) + "/data/Test Phone/" + account + "/cdr_list.xml";
    }
    static std::string Golden(const char* name) {
        return ReadWholeFile(wxString(RECORDS_TEST_DATA) + "/golden/" + name);
    }

    TempHome m_home;
    std::array<spSettingDef, kSettingCount + 1> m_table = g_setting_defs;
    spCDRListHandler m_list;
};

// Sets TZ for one scope.
class ScopedTimeZone {
  public:
    explicit ScopedTimeZone(const char* zone) {
        // m_had tells an unset TZ apart from one set to an empty value, so the destructor can
        // restore either state.
        if (const char* old = std::getenv("TZ")) m_old = old, m_had = true;
        setenv("TZ", zone, 1);
        // tzset makes the C time functions reread TZ; without it the new zone would not take
        // effect.
        tzset();
    }
    ~ScopedTimeZone() {
        if (m_had) {
            setenv("TZ", m_old.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

  private:
    std::string m_old;
    bool m_had = false;
};
