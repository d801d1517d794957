#include "windows/forgotten_login.h"

#include "core/settings_access.h"

void spForgottenLogin::Keep() {
    if (m_login) return;
    if (SettingBool(SID_COMPUTER_SHARED)) return;
    if (!SettingBool(SID_LOGIN_SAVE_USERNAME) || !SettingBool(SID_LOGIN_SAVE_PASSWORD)) return;
    m_login = Login{SettingText(SID_LOGIN_USERNAME), SettingText(SID_LOGIN_PASSWORD)};
}

void spForgottenLogin::PutBack() {
    if (!m_login) return;
    g_settings.SetBool(SID_LOGIN_SAVE_USERNAME, true);
    g_settings.SetBool(SID_LOGIN_SAVE_PASSWORD, true);
    g_settings.SetString(SID_LOGIN_USERNAME, m_login->username, true);
    g_settings.SetString(SID_LOGIN_PASSWORD, m_login->stored_password, true);
    Drop();
}

void spForgottenLogin::Drop() {
    m_login.reset();
}
