/*
 * Implements the settings window fixture. SetUp moves into the resources folder, creates a
 * settings store in the temporary home, resets the recording engine, points the voip handler's
 * engine library at it and connects counters to the quit, logout, applied and sound-device
 * signals. Open runs Prepare and then builds the window, and Close undoes both for one window so a
 * test can reopen. TearDown undoes SetUp. Controls are driven by sending wx events directly and
 * pumping the loop briefly, and message boxes are intercepted by a modal dialog hook for as long
 * as a ScriptedMessageBoxes object lives.
 */
#include "settings_fixture.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filefn.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/translation.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

#include "brand/global_settings.h"
#include "core/gui_signals.h"
#include "core/string_resource.h"
#include "core/voip_handler.h"
#include "gui_env.h"
#include "settings/settings_config.h"
#include "settings/settings_store.h"
#include "trace/log_directory.h"
#include "trace/trace_log.h"
#include "xrc/handlers.h"

namespace {

// SetUp asserts that this is non-null before resetting it.
FakeEngine* FakeState() {
    return LoadedFakeEngine(FAKE_ENGINE_PATH);
}

// English installs no catalogue, so the source strings show; any other language loads its own
// catalogue and "messages" from the resources' locale folder. wxTranslations::Set takes ownership
// of the new object.
void InstallTranslations(const char* language) {
    if (wxString(language) == "en") {
        wxTranslations::Set(nullptr);
        return;
    }
    auto* translations = new wxTranslations;
    translations->SetLanguage(language);
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(wxString(RESOURCES_DIR) + "/locale");
    translations->AddCatalog(language);
    translations->AddCatalog("messages");
    wxTranslations::Set(translations);
}

// Walks the child tree depth first, skipping hidden children together with their subtrees. A
// labelled control counts as clipped when it is smaller than its best size in either dimension:
// for example, 80 pixels wide against a best width of 95.
void CollectClipped(const wxWindow& window, std::vector<wxString>& out) {
    for (const wxWindow* child : window.GetChildren()) {
        if (!child->IsShown()) continue;
        const bool labelled =
            dynamic_cast<const wxStaticText*>(child) || dynamic_cast<const wxCheckBox*>(child) ||
            dynamic_cast<const wxRadioButton*>(child) || dynamic_cast<const wxButton*>(child);
        if (labelled) {
            const wxSize size = child->GetSize();
            const wxSize best = child->GetBestSize();
            if (size.x < best.x || size.y < best.y) out.push_back(child->GetLabel());
        }
        CollectClipped(*child, out);
    }
}

}  // namespace

// Registration in the constructor and removal in the destructor limit the interception to the
// object's scope.
ScriptedMessageBoxes::ScriptedMessageBoxes(std::deque<int> answers)
    : m_answers(std::move(answers)) {
    Register();
}

ScriptedMessageBoxes::~ScriptedMessageBoxes() {
    Unregister();
}

// Returning an id other than wxID_NONE from a modal hook stops the dialog from showing, and
// ShowModal returns that id. Dialogs that are not message boxes are recorded by their title, and
// once the script runs out every dialog gets Cancel.
int ScriptedMessageBoxes::Enter(wxDialog* dialog) {
    const auto* box = dynamic_cast<const wxMessageDialog*>(dialog);
    shown.push_back(box != nullptr ? box->GetMessage() : dialog->GetTitle());
    if (m_answers.empty()) return wxID_CANCEL;
    const int answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

void SettingsWindowFixture::SetUp() {
    // Relative names such as strings.xrc and the skin files are loaded from the resources folder;
    // TearDown restores the old folder.
    m_old_directory = wxGetCwd();
    ASSERT_TRUE(wxSetWorkingDirectory(RESOURCES_DIR));
    CreateSettingsConfig("Varnistrale", "Varnistrale Labs", m_home.Files());
    ASSERT_TRUE(g_settings.Init(m_table.data()));
    m_engine = FakeState();
    ASSERT_NE(m_engine, nullptr);
    m_engine->Reset();
    // The static initializer runs once per process, so image and XRC handlers and the trace log
    // are not set up again for each test.
    static const bool handlers = [] {
        wxInitAllImageHandlers();
        InitAllHandlers();
        g_trace_log.Init("GUI", 0xffff, 4);
        return true;
    }();
    ASSERT_TRUE(handlers);
    // Logs go under the temporary home, and create_directories is needed before the trace log is
    // pointed at them.
    g_log_directory = m_home.path() + "/state/Varnistrale/logs/";
    std::filesystem::create_directories(g_log_directory);
    g_trace_log.SetDirectory(g_log_directory);
    // The flag is static, so without this reset an earlier test's question would silence the port
    // question here.
    spSettingsWindow::s_port_prompt_shown = false;
    // Only ENGINE_DLL_NAME is redirected to the recording engine's library; every other key comes
    // from the loaded brand settings.
    SetVoipHandler(std::make_unique<spVoipHandler>([](const wxString& key) {
        return key == "ENGINE_DLL_NAME" ? wxString(FAKE_ENGINE_PATH)
                                        : GetGlobalSettings()->Get(key);
    }));

    spGuiSignals& hub = GetGuiSignals();
    // Each handler only counts or records, so the tests can assert exactly which signals the
    // window sent.
    hub.m_sig_quit.connect([this](bool) {
        ++m_quits;
        return true;
    });
    hub.m_sig_logout.connect([this] { ++m_logouts; });
    hub.m_sig_settings_applied.connect([this] { ++m_applied; });
    hub.m_sig_sound_devices.connect(
        [this](int playback, int recording) { m_sound_devices.emplace_back(playback, recording); });
}

void SettingsWindowFixture::Prepare(bool minimal, const char* language) {
    InstallTranslations(language);
    std::string brand = ReadWholeFile(wxString(RESOURCES_DIR) + "/Settings.xrc");
    // The minimal style is made by rewriting the DIALER_TYPE value in a copy written into the
    // temporary home, leaving the shipped brand file untouched.
    if (minimal) {
        brand = std::regex_replace(brand, std::regex(R"(name="DIALER_TYPE">full<)"),
                                   R"(name="DIALER_TYPE">minimal<)");
    }
    const wxString brand_file = wxString::FromUTF8(m_home.path()) + "/brand.xrc";
    m_home.WriteFile(brand_file, brand);
    ASSERT_TRUE(GetGlobalSettings()->Load(brand_file));
    ASSERT_TRUE(GetStringResource().Load("strings.xrc"));
    m_layout = minimal ? "skin_minimal.xrc" : "skin.xrc";
    ASSERT_TRUE(wxXmlResource::Get()->Load(m_layout));
    // The plain frame is the parent passed to Build and is destroyed by Close.
    m_frame = new wxFrame(nullptr, wxID_ANY, "main");
    m_frame->Show();
}

void SettingsWindowFixture::Open(bool minimal, const char* language) {
    Prepare(minimal, language);
    m_window = new spSettingsWindow;
    ASSERT_TRUE(m_window->Build(m_frame));
    m_window->Move(20, 20);
    m_window->Show();
    // Pumping lets the window show and handle its first idle and update-UI events before the test
    // touches it.
    Pump(std::chrono::milliseconds(60));
}

void SettingsWindowFixture::Close() {
    // The window is destroyed before its parent frame, and the pointers are nulled so TearDown's
    // own Close skips windows a test already closed.
    if (m_window != nullptr) {
        m_window->Destroy();
        m_window = nullptr;
    }
    if (m_frame != nullptr) {
        m_frame->Destroy();
        m_frame = nullptr;
    }
    // Pumping lets the pending destroys run before the layout and resources they used are
    // unloaded.
    Pump(std::chrono::milliseconds(5));
    if (!m_layout.empty()) wxXmlResource::Get()->Unload(m_layout);
    m_layout.clear();
    DeleteStringResource();
    DestroyGlobalSettings();
    wxTranslations::Set(nullptr);
}

void SettingsWindowFixture::TearDown() {
    Close();
    g_trace_log.Enable(false);
    DeleteVoipHandler();
    DeleteGuiSignals();
    g_settings.Reset();
    DestroySettingsConfig();
    g_log_directory.clear();
    wxSetWorkingDirectory(m_old_directory);
}

// Sends wxEVT_BUTTON straight to the control's handler rather than simulating input, then pumps so
// follow-up events run; a missing id stops the helper.
void SettingsWindowFixture::Click(const char* id) {
    wxWindow* control = m_window->FindWindow(XRCID(id));
    ASSERT_NE(control, nullptr) << id;
    wxCommandEvent event(wxEVT_BUTTON, control->GetId());
    event.SetEventObject(control);
    control->GetEventHandler()->ProcessEvent(event);
    Pump(std::chrono::milliseconds(10));
}

void SettingsWindowFixture::ClickOk() {
    Click("wxID_OK");
}

void SettingsWindowFixture::ClickCancel() {
    Click("wxID_CANCEL");
}

void SettingsWindowFixture::UpdateRules() {
    m_window->UpdateWindowUI(wxUPDATE_UI_RECURSE);
}

// The update-UI rules normally run at idle time, so they are run first to make the enabled state
// current.
bool SettingsWindowFixture::Enabled(const char* id) {
    UpdateRules();
    wxWindow* control = m_window->FindWindow(XRCID(id));
    EXPECT_NE(control, nullptr) << id;
    return control != nullptr && control->IsEnabled();
}

void SettingsWindowFixture::SetText(const char* id, const wxString& text) {
    if (auto* field = Get<wxTextCtrl>(id)) field->SetValue(text);  // sends the text event
}

// SetValue on a check box sends no event, so one is built and processed by hand so the window's
// handler reacts as it would to a click.
void SettingsWindowFixture::SetCheck(const char* id, bool on) {
    auto* box = Get<wxCheckBox>(id);
    if (box == nullptr) return;
    box->SetValue(on);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(on ? 1 : 0);
    box->GetEventHandler()->ProcessEvent(event);
}

void SettingsWindowFixture::SetRadio(const char* id) {
    // No event is sent and no rules run, so the window sees the new choice only when it reads the
    // buttons; SavingFollowsTheChoiceEvenBeforeTheRulesRan depends on this.
    if (auto* radio = Get<wxRadioButton>(id)) radio->SetValue(true);
}

void SettingsWindowFixture::ShowPage(int page) {
    m_window->ShowPage(page);
    Pump(std::chrono::milliseconds(20));
}

void SettingsWindowFixture::Shot(const wxString& name) {
    Shot(*m_window, name);
}

// Raise, Refresh and Update followed by a pump get the window drawn on screen. ImageMagick's
// import then crops the window's screen rectangle from the root window, and a non-zero exit fails
// the test with the command shown.
void SettingsWindowFixture::Shot(wxWindow& window, const wxString& name) {
    window.Raise();
    window.Refresh();
    window.Update();
    Pump(std::chrono::milliseconds(150));
    // The X server's picture, not the toolkit's: its screen context keeps
    // an earlier frame.
    const wxRect rect = window.GetScreenRect();
    std::filesystem::create_directories(ARTEFACT_DIR);
    const std::string command =
        wxString::Format("import -window root -crop %dx%d+%d+%d +repage '%s/settings_%s.png'",
                         rect.width, rect.height, rect.x, rect.y, ARTEFACT_DIR, name)
            .utf8_string();
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

std::vector<wxString> SettingsWindowFixture::ClippedTexts() const {
    return ClippedTexts(*m_window);
}

std::vector<wxString> SettingsWindowFixture::ClippedTexts(const wxWindow& window) {
    std::vector<wxString> clipped;
    CollectClipped(window, clipped);
    return clipped;
}

std::string SettingsWindowFixture::SettingsFileWithoutPage() const {
    const std::string text = ReadWholeFile(m_home.Files().user_file);
    // The pattern also matches negative page numbers; every other byte of the file is compared
    // as-is.
    return std::regex_replace(text, std::regex("LastVisitedSettingsPage=[0-9-]*\n"), "");
}

// The store and its config are torn down, and the table is restored from the defaults before Init,
// so the values seen afterwards come from the file.
void SettingsWindowFixture::ReopenStore() {
    g_settings.Reset();
    DestroySettingsConfig();
    m_table = g_setting_defs;
    CreateSettingsConfig("Varnistrale", "Varnistrale Labs", m_home.Files());
    ASSERT_TRUE(g_settings.Init(m_table.data()));
}

// Holds the engine's lock while filtering its recorded writes; the values are kept in the order
// they were written.
std::vector<int> SettingsWindowFixture::EngineWrites(int parameter) const {
    std::lock_guard<std::recursive_mutex> guard(m_engine->lock);
    std::vector<int> values;
    for (const auto& write : m_engine->config_writes)
        if (write.id == parameter) values.push_back(write.AsInt());
    return values;
}

// Clears both recorded writes and recorded calls, so later checks see only what follows.
void SettingsWindowFixture::ForgetEngineWrites() {
    std::lock_guard<std::recursive_mutex> guard(m_engine->lock);
    m_engine->config_writes.clear();
    m_engine->calls.clear();
}
