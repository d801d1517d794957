#pragma once

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/xrc/xmlres.h>

#include <array>
#include <deque>
#include <memory>
#include <vector>

#include "fake_engine/fake_engine.h"
#include "settings/setting_schema.h"
#include "settings/settings_window.h"
#include "temp_home.h"

class wxFrame;

// Answers the program's message boxes from a script and notes their texts;
// a box beyond the script is answered Cancel (and noted all the same).
class ScriptedMessageBoxes : public wxModalDialogHook {
  public:
    explicit ScriptedMessageBoxes(std::deque<int> answers = {});
    ~ScriptedMessageBoxes() override;
    std::vector<wxString> shown;

  protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog*) override {}

  private:
    std::deque<int> m_answers;
};

// The shipped brand file, string resource, layouts and catalogues, the
// settings store in a private home and the engine adapter over the
// recording stand-in; Open builds the settings window over a plain frame.
class SettingsWindowFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

  public:
    // The full or minimal dialer's brand, layout and language, and the
    // plain frame standing for the main window.
    void Prepare(bool minimal, const char* language);
    // Prepare, then the full or minimal dialer's window, in English or
    // Spanish.
    void Open(bool minimal = false, const char* language = "en");
    void Close();

    template <typename T>
    T* Get(const char* id) const {
        T* control = dynamic_cast<T*>(m_window->FindWindow(XRCID(id)));
        EXPECT_NE(control, nullptr) << id;
        return control;
    }
    void Click(const char* id);
    void ClickOk();
    void ClickCancel();
    // Runs the update-UI rules at once instead of at the next idle time.
    void UpdateRules();
    bool Enabled(const char* id);
    void SetText(const char* id, const wxString& text);
    void SetCheck(const char* id, bool on);
    void SetRadio(const char* id);
    void ShowPage(int page);
    // A picture of the window as it is now, in the build's artefacts folder.
    void Shot(const wxString& name);
    static void Shot(wxWindow& window, const wxString& name);
    // Texts of static labels, check boxes, radio buttons and buttons on the
    // shown page that their controls cannot show whole.
    std::vector<wxString> ClippedTexts() const;
    static std::vector<wxString> ClippedTexts(const wxWindow& window);

    // The user's settings file as it is now, without the page the window
    // last showed (a page switch is stored at once).
    std::string SettingsFileWithoutPage() const;
    // Reads the file back through a settings store of its own.
    void ReopenStore();

    // Writes by the adapter to the engine since the last Forget.
    std::vector<int> EngineWrites(int parameter) const;
    void ForgetEngineWrites();

    TempHome m_home;
    std::array<spSettingDef, kSettingCount + 1> m_table = g_setting_defs;
    FakeEngine* m_engine = nullptr;
    wxFrame* m_frame = nullptr;
    spSettingsWindow* m_window = nullptr;
    wxString m_layout;
    wxString m_old_directory;

    // What the window told the program.
    int m_quits = 0;
    int m_logouts = 0;
    int m_applied = 0;
    std::vector<std::pair<int, int>> m_sound_devices;
};
