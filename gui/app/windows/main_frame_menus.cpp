#include <wx/menu.h>
#include <wx/uri.h>
#include <wx/xrc/xmlres.h>

#include "brand/global_settings.h"
#include "calls/main_window_calls.h"
#include "core/gui_signals.h"
#include "core/language_folders.h"
#include "core/settings_access.h"
#include "core/string_resource.h"
#include "core/text_format.h"
#include "core/voip_handler.h"
#include "core/xrc_ids.h"
#include "history/account_page.h"
#include "notices/message_box.h"
#include "notices/open_or_tell.h"
#include "windows/login_frame.h"
#include "windows/main_frame.h"

namespace {

wxString Brand(const char* key) {
    return GetGlobalSettings()->Get(key);
}

}  // namespace

void spMainFrame::BindEvents() {
    Bind(wxEVT_MENU, &spMainFrame::OnMenuLogin, this, XRCID(xrc_id::kMenuItemLogin));
    Bind(
        wxEVT_MENU, [](wxCommandEvent&) { GetGuiSignals().m_sig_logout(); },
        XRCID(xrc_id::kMenuItemLogout));
    Bind(
        wxEVT_MENU, [](wxCommandEvent&) { GetGuiSignals().m_sig_quit(false); },
        XRCID(xrc_id::kMenuItemExit));
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { GetGuiSignals().m_sig_show_call_history(this); },
        XRCID(xrc_id::kMenuItemCallHistory));
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { GetGuiSignals().m_sig_show_about(this); },
        XRCID(xrc_id::kMenuItemHelpAbout));
    Bind(wxEVT_MENU, &spMainFrame::OnHelpDocument, this, XRCID(xrc_id::kMenuItemHelpAboutLocal));
    Bind(wxEVT_MENU, &spMainFrame::OnHelpDocument, this, XRCID(xrc_id::kMenuItemHelpLicense));
    Bind(wxEVT_MENU, &spMainFrame::OnMenuSettings, this, XRCID(xrc_id::kMenuItemSettings));
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent&) { m_main_window_calls->InputBox().ClearRecentNumbers(); },
        XRCID(xrc_id::kMenuItemClearHistory));
    Bind(wxEVT_MENU, &spMainFrame::OnHelpPage, this, XRCID(xrc_id::kMenuItemHelpVendorWebsite));
    Bind(wxEVT_MENU, &spMainFrame::OnHelpPage, this, XRCID(xrc_id::kMenuItemHelpCheckForUpdates));
    Bind(wxEVT_MENU, &spMainFrame::OnHelpVersion, this, XRCID(xrc_id::kMenuItemHelpVersion));
    Bind(wxEVT_MENU, &spMainFrame::OnHelpContactUs, this, XRCID(xrc_id::kMenuItemHelpContactUs));
    Bind(wxEVT_UPDATE_UI, &spMainFrame::OnUpdateLogin, this, XRCID(xrc_id::kMenuItemLogin));
    Bind(wxEVT_UPDATE_UI, &spMainFrame::OnUpdateLogout, this, XRCID(xrc_id::kMenuItemLogout));
    Bind(wxEVT_UPDATE_UI, &spMainFrame::OnUpdateSettings, this, XRCID(xrc_id::kMenuItemSettings));
    Bind(wxEVT_UPDATE_UI, &spMainFrame::OnUpdateLicense, this, XRCID(xrc_id::kMenuItemHelpLicense));
    for (const char* id :
         {xrc_id::kBitmapButtonCallHistory, xrc_id::kBitmapButtonLocalCallHistory}) {
        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { OnCallHistoryButton(); }, XRCID(id));
    }
    Bind(wxEVT_ACTIVATE, &spMainFrame::OnActivate, this);
    Bind(wxEVT_CLOSE_WINDOW, &spMainFrame::OnClose, this);
}

void spMainFrame::OnMenuLogin(wxCommandEvent&) {
    g_settings.SetString(SID_LOGIN_USERNAME, wxString(), true);
    g_settings.SetString(SID_LOGIN_PASSWORD, wxString(), true);
    GetGuiSignals().m_sig_show_main_window(false);
    ClearCallDetails();
    ClearAccountTexts();
    // The next account must not see the numbers this one dialled.
    ForgetDialledNumbers();
    spVoipHandler& voip = GetVoipHandler();
    voip.SetLoggedIn(false);
    voip.SetAccountNumber(wxString());
    voip.SetPassword(wxString());
    GetGuiSignals().m_sig_show_login(true, false, wxString());
}

void spMainFrame::OnMenuSettings(wxCommandEvent&) {
    GetGuiSignals().m_sig_show_settings(this);
    if (m_logged_out && m_login_frame != nullptr) m_login_frame->Raise();
}

void spMainFrame::OnHelpDocument(wxCommandEvent& event) {
    const char* key = event.GetId() == XRCID(xrc_id::kMenuItemHelpLicense) ? "LOCAL_LICENSE_FILE"
                                                                           : "LOCAL_ABOUT_FILE";
    // A page written in the interface language, in its own folder beside
    // the brand's, opens instead of the brand's.
    const wxString page = FormatText(Brand(key), {GetGlobalSettings()->m_program_directory});
    OpenOrTell(this, LanguageCopyOf(page, LanguageFolderCode()));
}

void spMainFrame::OnHelpPage(wxCommandEvent& event) {
    const char* key =
        event.GetId() == XRCID(xrc_id::kMenuItemHelpCheckForUpdates) ? "UPGRADE_URL" : "VENDOR_URL";
    const wxString version = Brand("VERSION_NO") + "." + Brand("BUILD_NO");
    OpenOrTell(this,
               FormatText(Brand(key), {PercentEncode(SettingText(SID_LANGUAGE)),
                                       PercentEncode(Brand("OS_CODE")), PercentEncode(version)}));
}

void spMainFrame::OnHelpVersion(wxCommandEvent&) {
    ShowMessageBox(Brand("HEX_VERSION"),
                   GetStringResource().Get("ID_STR_MSG_BOX_TITLE_HELP_VERSION"),
                   wxOK | wxICON_INFORMATION, this);
}

void spMainFrame::OnHelpContactUs(wxCommandEvent&) {
    GetGuiSignals().m_sig_show_popup(this, FormatString("ID_STR_MSG_BOX_TITLE_CONTACT_US", {}),
                                     Brand("CONTACT_US_NUMBER"));
}

wxString spMainFrame::LoginMenuText() const {
    const wxString& account = GetVoipHandler().GetAccountNumber();
    return account.empty() ? GetStringResource().Get("ID_STR_MENU_ITEM_ENTER_ACCOUNT")
                           : FormatString("ID_STR_MENU_ITEM_CHANGE_ACCOUNT", {account});
}

// GTK sizes a menu before the update-UI pass that runs as it opens, so a
// label that grows only there is cut to the menu's old width (the first
// opening after a login showed "Change accou"). The label follows the
// account as soon as it changes instead.
void spMainFrame::ShowAccountInMenu() {
    wxMenuBar* bar = GetMenuBar();
    wxMenuItem* item = bar ? bar->FindItem(XRCID(xrc_id::kMenuItemLogin)) : nullptr;
    if (item != nullptr) item->SetItemLabel(LoginMenuText());
}

void spMainFrame::OnUpdateLogin(wxUpdateUIEvent& event) {
    event.SetText(LoginMenuText());
    event.Enable(GetVoipHandler().GetAccountNumber().empty() || GetCallId() == -1);
}

void spMainFrame::OnUpdateLogout(wxUpdateUIEvent& event) {
    event.Enable(!GetVoipHandler().GetAccountNumber().empty() && GetCallId() == -1);
}

void spMainFrame::OnUpdateSettings(wxUpdateUIEvent& event) {
    event.Enable(GetVoipHandler().GetActiveCallCount() == 0);
}

void spMainFrame::OnUpdateLicense(wxUpdateUIEvent& event) {
    event.SetText(FormatString("ID_STR_MENU_ITEM_HELP_LICENSE", {}));
}

// The account page of the GET kind carries the account number and PIN in its
// address: both are percent-encoded, and the address is never logged.
void spMainFrame::OnCallHistoryButton() {
    if (Brand("DISPLAY_LOCAL_CALL_HISTORY") == "TRUE") {
        GetGuiSignals().m_sig_show_call_history(this);
        return;
    }
    if (Brand("HTTP_TYPE") == "GET") {
        const spVoipHandler& voip = GetVoipHandler();
        // Its address carries the PIN: never shown in a message.
        OpenAccountAddress(FormatText(
            Brand("MY_ACCOUNT_URL"),
            {PercentEncode(voip.GetAccountNumber()), PercentEncode(voip.GetPassword())}));
        return;
    }
    // One fetch at a time: a newer request replaces one still running.
    if (m_account_page) m_account_page->Abandon();
    m_account_page = new spCallHistory();
    m_account_page->RequestAccountPage();
}

void spMainFrame::OnActivate(wxActivateEvent& event) {
    event.Skip();
    if (event.GetActive()) GetGuiSignals().m_sig_focus_number_input();
}
