#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "settings/setting_schema.h"
#include "settings/settings_config.h"
#include "settings/settings_store.h"
#include "temp_home.h"

namespace {

// Every named row as "id type key default"; the recent numbers follow a rule.
constexpr char kExpectedRows[] = R"(
0 bool /Settings/FirstRun 1
1 text /Settings/InternationalCallPrefix 011
2 text /Settings/PNInputBoxFormat %A%L
3 text /Settings/PNDemosticFormat %C %A %3L-%*RL
4 text /Settings/PNInternationalFormat %c %A%L
5 int /Settings/MaxUsernameChars 9
6 int /Settings/MaxPasswordChars 4
7 int /Settings/MaxPhoneNoChars 25
8 int /Settings/MaxAccountNoLen 20
9 bool /ShowSplash 1
10 bool /Settings/ShowCurrency 1
11 text /Files/SplashImage resource/splash.png
12 text /Files/LoggingInGif resource/logging_in.gif
13 bool /Settings/ShowCallLength 0
14 bool /Settings/SaveCallHistory 0
15 bool /ComputerShared 0
16 bool /Login/Register 0
17 bool /Login/SaveUsername 0
18 bool /Login/SavePassword 0
19 text /Login/LoginUsername
20 text /Login/LoginPassword
21 int /Settings/DaysToKeep 30
22 text /Files/CDRListFile %s%s/cdr_list.xml
23 int /Settings/RecentNumberDropdownSize 10
224 int /Settings/MainX -1
225 int /Settings/MainY -1
226 int /Settings/MainW -1
227 int /Settings/MainH -1
228 int /Settings/LoginX -1
229 int /Settings/LoginY -1
230 int /Settings/LoginW -1
231 int /Settings/LoginH -1
232 int /Settings/LastVisitedSettingsPage 0
233 int /NumberLogfiles 10
234 int /EngineLogLevel 26368
235 bool /EnableTrace 0
236 bool /EnablePCPTrace 0
237 bool /AutoStart 0
238 bool /Login/AutoLogin 1
239 bool /Prefs/CheckForUpdate 0
240 int /Network/Bandwidth 0
241 text /Audio/PlaybackDev
242 text /Audio/RingDev
243 text /Audio/RecordDev
244 bool /Audio/EnableAEC 0
245 bool /Audio/EnableAGC 1
246 bool /Audio/EnableVAD 1
247 bool /Network/EnableDefaultSipProxy 1
248 bool /Network/EnableBackupSipProxy 1
249 text /Network/SipProxy
250 int /Network/SipProxyPort 5060
251 text /Network/SipProxy2
252 int /Network/SipProxy2Port 5060
253 bool /Network/AutoPortAssignment 1
254 int /Network/ControlUdpPort 0
255 int /Network/ControlUdpPort2 0
256 int /Network/VoiceUdpPort 0
257 int /Network/VoiceUdpPort2 0
258 int /Network/LastKnownGoodProxy 0
259 int /Network/SipRegisterTime 90
260 text /Network/CodecPreferences G729 G723 iLBC PCMU
261 text /Network/RequiredExtension
262 bool /Sounds/PlaySounds 1
263 bool /Sounds/PlayStartupSound 1
264 bool /Sounds/UseDefStartupSound 1
265 text /Sounds/StartupSound resource/startup.wav
266 bool /Sounds/PlayLocalRing 1
267 bool /Sounds/UseDefLocalRing 1
268 text /Sounds/LocalRingWave resource/lcl_ring.wav
269 bool /Sounds/PlayRemoteHold 1
270 bool /Sounds/UseDefRemoteHold 1
271 text /Sounds/RemoteHoldWave resource/remote_hold.wav
272 bool /Sounds/PlayRemoteOffhold 1
273 bool /Sounds/UseDefRemoteOffhold 1
274 text /Sounds/RemoteOffholdWave resource/remote_off_hold.wav
275 text /Sounds/DialToneWave resource/dialtone.wav
276 int /MainWindowHandle 0
277 text /Settings/Language en
278 int /Settings/DelayVoiceEnabled 0
)";

struct ExpectedRow {
    int id;
    spSettingType type;
    std::string key;
    std::string value;
};

std::vector<ExpectedRow> ExpectedRows() {
    std::vector<ExpectedRow> rows;
    std::istringstream in(kExpectedRows);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) {
            continue;
        }
        std::istringstream fields(line);
        ExpectedRow row;
        std::string type;
        fields >> row.id >> type >> row.key;
        std::getline(fields >> std::ws, row.value);
        row.type = type == "int" ? SETTING_INT : type == "bool" ? SETTING_BOOL : SETTING_STRING;
        rows.push_back(row);
    }
    for (int n = 1; n <= 200; ++n) {
        rows.push_back({23 + n, SETTING_STRING, "/Settings/RecentNumber" + std::to_string(n), ""});
    }
    return rows;
}

const spSettingDef* FindRow(int id) {
    for (const spSettingDef& row : g_setting_defs) {
        if (row.id == id) {
            return &row;
        }
    }
    return nullptr;
}

TEST(SettingSchema, EveryRowHasItsKeyTypeAndDefault) {
    const auto expected = ExpectedRows();
    ASSERT_EQ(expected.size(), 279u);
    for (const ExpectedRow& want : expected) {
        SCOPED_TRACE(want.key);
        const spSettingDef* row = FindRow(want.id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->key, want.key);
        EXPECT_EQ(row->type, want.type);
        if (want.type == SETTING_STRING) {
            ASSERT_NE(row->default_text, nullptr);
            EXPECT_EQ(row->default_text, want.value);
        } else {
            EXPECT_EQ(row->default_number, std::stoi(want.value));
        }
    }
}

TEST(SettingSchema, RowsStandInTheirFixedOrderThenTheEndRow) {
    std::vector<int> order = {0, 1, 2, 3, 4, 23, 5, 6, 7, 8, 9, 10, 13, 14, 11, 12, 22, 15};
    for (int id = 24; id <= 223; ++id) order.push_back(id);
    for (int id : {21, 16, 17, 18, 19, 20}) order.push_back(id);
    for (int id = 224; id <= 263; ++id) order.push_back(id);
    for (int id : {266, 269, 272, 264, 267, 270, 273, 265, 268, 271, 274, 275, 276, 277, 278}) {
        order.push_back(id);
    }
    order.push_back(-1);
    ASSERT_EQ(order.size(), g_setting_defs.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(g_setting_defs[i].id, order[i]) << "row " << i;
    }
    const spSettingDef& end = g_setting_defs.back();
    EXPECT_EQ(end.key, nullptr);
    EXPECT_EQ(end.type, SETTING_INT);
    EXPECT_EQ(end.default_number, 0);
}

TEST(SettingSchema, StoreAcceptsItAndFreshReadsGiveDefaults) {
    TempHome home;
    CreateSettingsConfig("Test Phone", "Test Vendor", home.Files());
    auto table = g_setting_defs;
    spSettings store;
    ASSERT_TRUE(store.Init(table.data()));
    EXPECT_EQ(table[SID_DAYS_TO_KEEP].id, SID_DAYS_TO_KEEP);

    wxString text;
    store.GetString(SID_LANGUAGE, text, true);
    EXPECT_EQ(text, "en");
    store.GetString(SID_RECENT_NUMBER_LAST, text, true);
    EXPECT_EQ(text, "");
    long number = 0;
    store.GetInt(SID_SIP_REGISTER_TIME, number);
    EXPECT_EQ(number, 90);
    store.GetInt(SID_MAIN_H, number);
    EXPECT_EQ(number, -1);
    bool flag = false;
    store.GetBool(SID_AUTO_LOGIN, flag);
    EXPECT_TRUE(flag);

    store.Reset();
    DestroySettingsConfig();
}

}  // namespace
