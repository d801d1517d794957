// The settings window's language list: one entry for each language folder
// of the brand's locale folder that the toolkit knows.
#include <wx/choice.h>
#include <wx/dir.h>
#include <wx/intl.h>
#include <wx/radiobox.h>

#include <algorithm>
#include <vector>

#include "brand/global_settings.h"
#include "core/settings_access.h"
#include "core/string_resource.h"
#include "settings/settings_window.h"

namespace {

// The toolkit's English name, with the two names the string resource
// translates.
wxString DisplayName(const wxLanguageInfo& info) {
    if (info.Description == "English") return GetStringResource().Get("ID_STR_LANGUAGE_ENGLISH");
    if (info.Description == "Spanish") return GetStringResource().Get("ID_STR_LANGUAGE_SPANISH");
    return info.Description;
}

// Sorted, so that the minimal layout's radio items (in the same order) name
// the same folders whatever order the file system lists them in.
std::vector<wxString> LanguageFolders(const wxString& locale_dir) {
    std::vector<wxString> names;
    if (locale_dir.empty() || !wxDir::Exists(locale_dir)) return names;
    wxDir dir(locale_dir);
    if (!dir.IsOpened()) return names;
    wxString name;
    for (bool more = dir.GetFirst(&name, wxString(), wxDIR_DIRS); more; more = dir.GetNext(&name))
        names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

// Client data of the language choice: the folder name.
class LanguageCode : public wxClientData {
  public:
    explicit LanguageCode(const wxString& code) : m_code(code) {}
    const wxString& Get() const { return m_code; }

  private:
    wxString m_code;
};

}  // namespace

void spSettingsWindow::FillLanguages() {
    const spGlobalSettings& brand = *GetGlobalSettings();
    for (const wxString& folder : LanguageFolders(brand.Get("LOCALE_DIR"))) {
        const wxLanguageInfo* info = wxLocale::FindLanguageInfo(folder);
        if (info == nullptr) continue;
        if (m_minimal)
            m_language_codes.Add(folder);
        else
            m_language_choice->Append(DisplayName(*info), new LanguageCode(folder));
    }
    if (!m_minimal && m_language_choice->IsEmpty()) {
        const wxString code = brand.Get("LANGUAGE_CODE");
        const wxLanguageInfo* info = wxLocale::FindLanguageInfo(code);
        m_language_choice->Append(info != nullptr ? DisplayName(*info) : code,
                                  new LanguageCode(code));
    }

    const wxString stored = SettingText(SID_LANGUAGE);
    const wxLanguageInfo* info = wxLocale::FindLanguageInfo(stored);
    if (info == nullptr) return;
    const wxString name = DisplayName(*info);
    if (!m_minimal) {
        m_language_choice->SetStringSelection(name);
        return;
    }
    int item = m_language_radio_box->FindString(name);
    // The layout's item labels may be worded apart from the names above;
    // item i stands for the i-th folder all the same.
    if (item == wxNOT_FOUND) item = m_language_codes.Index(stored);
    if (item != wxNOT_FOUND && item < static_cast<int>(m_language_radio_box->GetCount()))
        m_language_radio_box->SetSelection(item);
}

wxString spSettingsWindow::SelectedLanguage() const {
    if (m_minimal) {
        const int item = m_language_radio_box->GetSelection();
        // A radio item without a folder of its own names no language.
        if (item < 0 || item >= static_cast<int>(m_language_codes.size())) return wxString();
        return m_language_codes[item];
    }
    const int item = m_language_choice->GetSelection();
    if (item == wxNOT_FOUND) return wxString();
    const auto* code = static_cast<const LanguageCode*>(m_language_choice->GetClientObject(item));
    return code != nullptr ? code->Get() : wxString();
}
