#include "settings/setting_schema.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

spSettingDef IntRow(int id, const char* key, std::int32_t value) {
    return {id, key, SETTING_INT, value, nullptr};
}
spSettingDef BoolRow(int id, const char* key, bool value) {
    return {id, key, SETTING_BOOL, value ? 1 : 0, nullptr};
}
spSettingDef TextRow(int id, const char* key, const char* value) {
    return {id, key, SETTING_STRING, 0, value};
}

// Keys of the recent-number rows; they must outlive the table.
const std::array<std::string, SID_RECENT_NUMBER_LAST - SID_RECENT_NUMBER_FIRST + 1>&
RecentNumberKeys() {
    static const auto keys = [] {
        std::array<std::string, SID_RECENT_NUMBER_LAST - SID_RECENT_NUMBER_FIRST + 1> k;
        for (std::size_t i = 0; i < k.size(); ++i) {
            k[i] = "/Settings/RecentNumber" + std::to_string(i + 1);
        }
        return k;
    }();
    return keys;
}

std::array<spSettingDef, kSettingCount + 1> BuildSettingDefs() {
    std::vector<spSettingDef> rows = {
        BoolRow(SID_FIRST_RUN, "/Settings/FirstRun", true),
        TextRow(SID_INTERNATIONAL_CALL_PREFIX, "/Settings/InternationalCallPrefix", "011"),
        TextRow(SID_PN_INPUT_BOX_FORMAT, "/Settings/PNInputBoxFormat", "%A%L"),
        TextRow(SID_PN_DEMOSTIC_FORMAT, "/Settings/PNDemosticFormat", "%C %A %3L-%*RL"),
        TextRow(SID_PN_INTERNATIONAL_FORMAT, "/Settings/PNInternationalFormat", "%c %A%L"),
        IntRow(SID_RECENT_NUMBER_DROPDOWN_SIZE, "/Settings/RecentNumberDropdownSize", 10),
        IntRow(SID_MAX_USERNAME_CHARS, "/Settings/MaxUsernameChars", 9),
        IntRow(SID_MAX_PASSWORD_CHARS, "/Settings/MaxPasswordChars", 4),
        IntRow(SID_MAX_PHONE_NO_CHARS, "/Settings/MaxPhoneNoChars", 25),
        IntRow(SID_MAX_ACCOUNT_NO_LEN, "/Settings/MaxAccountNoLen", 20),
        BoolRow(SID_SHOW_SPLASH, "/ShowSplash", true),
        BoolRow(SID_SHOW_CURRENCY, "/Settings/ShowCurrency", true),
        BoolRow(SID_SHOW_CALL_LENGTH, "/Settings/ShowCallLength", false),
        BoolRow(SID_SAVE_CALL_HISTORY, "/Settings/SaveCallHistory", false),
        TextRow(SID_SPLASH_IMAGE, "/Files/SplashImage", "resource/splash.png"),
        TextRow(SID_LOGGING_IN_GIF, "/Files/LoggingInGif", "resource/logging_in.gif"),
        TextRow(SID_CDR_LIST_FILE, "/Files/CDRListFile", "%s%s/cdr_list.xml"),
        BoolRow(SID_COMPUTER_SHARED, "/ComputerShared", false),
    };
    for (int id = SID_RECENT_NUMBER_FIRST; id <= SID_RECENT_NUMBER_LAST; ++id) {
        rows.push_back(TextRow(id, RecentNumberKeys()[id - SID_RECENT_NUMBER_FIRST].c_str(), ""));
    }
    const spSettingDef tail[] = {
        IntRow(SID_DAYS_TO_KEEP, "/Settings/DaysToKeep", 30),
        BoolRow(SID_LOGIN_REGISTER, "/Login/Register", false),
        BoolRow(SID_LOGIN_SAVE_USERNAME, "/Login/SaveUsername", false),
        BoolRow(SID_LOGIN_SAVE_PASSWORD, "/Login/SavePassword", false),
        TextRow(SID_LOGIN_USERNAME, "/Login/LoginUsername", ""),
        TextRow(SID_LOGIN_PASSWORD, "/Login/LoginPassword", ""),
        IntRow(SID_MAIN_X, "/Settings/MainX", -1),
        IntRow(SID_MAIN_Y, "/Settings/MainY", -1),
        IntRow(SID_MAIN_W, "/Settings/MainW", -1),
        IntRow(SID_MAIN_H, "/Settings/MainH", -1),
        IntRow(SID_LOGIN_X, "/Settings/LoginX", -1),
        IntRow(SID_LOGIN_Y, "/Settings/LoginY", -1),
        IntRow(SID_LOGIN_W, "/Settings/LoginW", -1),
        IntRow(SID_LOGIN_H, "/Settings/LoginH", -1),
        IntRow(SID_LAST_VISITED_SETTINGS_PAGE, "/Settings/LastVisitedSettingsPage", 0),
        IntRow(SID_NUMBER_LOGFILES, "/NumberLogfiles", 10),
        IntRow(SID_ENGINE_LOG_LEVEL, "/EngineLogLevel", 26368),
        BoolRow(SID_ENABLE_TRACE, "/EnableTrace", false),
        BoolRow(SID_ENABLE_PCP_TRACE, "/EnablePCPTrace", false),
        BoolRow(SID_AUTO_START, "/AutoStart", false),
        BoolRow(SID_AUTO_LOGIN, "/Login/AutoLogin", true),
        BoolRow(SID_CHECK_FOR_UPDATE, "/Prefs/CheckForUpdate", false),
        IntRow(SID_BANDWIDTH, "/Network/Bandwidth", 0),
        TextRow(SID_PLAYBACK_DEV, "/Audio/PlaybackDev", ""),
        TextRow(SID_RING_DEV, "/Audio/RingDev", ""),
        TextRow(SID_RECORD_DEV, "/Audio/RecordDev", ""),
        BoolRow(SID_ENABLE_AEC, "/Audio/EnableAEC", false),
        BoolRow(SID_ENABLE_AGC, "/Audio/EnableAGC", true),
        BoolRow(SID_ENABLE_VAD, "/Audio/EnableVAD", true),
        BoolRow(SID_ENABLE_DEFAULT_SIP_PROXY, "/Network/EnableDefaultSipProxy", true),
        BoolRow(SID_ENABLE_BACKUP_SIP_PROXY, "/Network/EnableBackupSipProxy", true),
        TextRow(SID_SIP_PROXY, "/Network/SipProxy", ""),
        IntRow(SID_SIP_PROXY_PORT, "/Network/SipProxyPort", 5060),
        TextRow(SID_SIP_PROXY2, "/Network/SipProxy2", ""),
        IntRow(SID_SIP_PROXY2_PORT, "/Network/SipProxy2Port", 5060),
        BoolRow(SID_AUTO_PORT_ASSIGNMENT, "/Network/AutoPortAssignment", true),
        IntRow(SID_CONTROL_UDP_PORT, "/Network/ControlUdpPort", 0),
        IntRow(SID_CONTROL_UDP_PORT2, "/Network/ControlUdpPort2", 0),
        IntRow(SID_VOICE_UDP_PORT, "/Network/VoiceUdpPort", 0),
        IntRow(SID_VOICE_UDP_PORT2, "/Network/VoiceUdpPort2", 0),
        IntRow(SID_LAST_KNOWN_GOOD_PROXY, "/Network/LastKnownGoodProxy", 0),
        IntRow(SID_SIP_REGISTER_TIME, "/Network/SipRegisterTime", 90),
        TextRow(SID_CODEC_PREFERENCES, "/Network/CodecPreferences", "G729 G723 iLBC PCMU"),
        TextRow(SID_REQUIRED_EXTENSION, "/Network/RequiredExtension", ""),
        BoolRow(SID_PLAY_SOUNDS, "/Sounds/PlaySounds", true),
        BoolRow(SID_PLAY_STARTUP_SOUND, "/Sounds/PlayStartupSound", true),
        BoolRow(SID_PLAY_LOCAL_RING, "/Sounds/PlayLocalRing", true),
        BoolRow(SID_PLAY_REMOTE_HOLD, "/Sounds/PlayRemoteHold", true),
        BoolRow(SID_PLAY_REMOTE_OFFHOLD, "/Sounds/PlayRemoteOffhold", true),
        BoolRow(SID_USE_DEF_STARTUP_SOUND, "/Sounds/UseDefStartupSound", true),
        BoolRow(SID_USE_DEF_LOCAL_RING, "/Sounds/UseDefLocalRing", true),
        BoolRow(SID_USE_DEF_REMOTE_HOLD, "/Sounds/UseDefRemoteHold", true),
        BoolRow(SID_USE_DEF_REMOTE_OFFHOLD, "/Sounds/UseDefRemoteOffhold", true),
        TextRow(SID_STARTUP_SOUND, "/Sounds/StartupSound", "resource/startup.wav"),
        TextRow(SID_LOCAL_RING_WAVE, "/Sounds/LocalRingWave", "resource/lcl_ring.wav"),
        TextRow(SID_REMOTE_HOLD_WAVE, "/Sounds/RemoteHoldWave", "resource/remote_hold.wav"),
        TextRow(SID_REMOTE_OFFHOLD_WAVE, "/Sounds/RemoteOffholdWave",
                "resource/remote_off_hold.wav"),
        TextRow(SID_DIAL_TONE_WAVE, "/Sounds/DialToneWave", "resource/dialtone.wav"),
        IntRow(SID_MAIN_WINDOW_HANDLE, "/MainWindowHandle", 0),
        TextRow(SID_LANGUAGE, "/Settings/Language", "en"),
        IntRow(SID_DELAY_VOICE_ENABLED, "/Settings/DelayVoiceEnabled", 0),
        {-1, nullptr, SETTING_INT, 0, nullptr},
    };
    rows.insert(rows.end(), std::begin(tail), std::end(tail));

    std::array<spSettingDef, kSettingCount + 1> table{};
    if (rows.size() != table.size()) {
        throw std::logic_error("settings schema: row count differs from kSettingCount + 1");
    }
    std::copy(rows.begin(), rows.end(), table.begin());
    return table;
}

}  // namespace

std::array<spSettingDef, kSettingCount + 1> g_setting_defs = BuildSettingDefs();
