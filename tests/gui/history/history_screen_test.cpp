#include <gtest/gtest.h>

#include <wx/dialog.h>
#include <wx/filefn.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/sizer.h>
#include <wx/xrc/xmlres.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "brand/global_settings.h"
#include "core/country_codes.h"
#include "core/gui_signals.h"
#include "core/service_sources.h"
#include "core/string_resource.h"
#include "core/voip_handler.h"
#include "dialstring/dial_string_sources.h"
#include "gui_env.h"
#include "history/call_history_screen.h"
#include "program_home.h"
#include "records/cdr_list_handler.h"
#include "settings/setting_schema.h"
#include "settings/settings_config.h"
#include "settings/settings_store.h"
#include "temp_home.h"
#include "wx_printers.h"
#include "xrc/handlers.h"

namespace {

// The shipped layout, strings and brand file; the screen opened through the
// hub from a plain frame, as the main window opens it.
class HistoryScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The service's dates are UTC; the screen shows them in local time.
        setenv("TZ", "UTC", 1);
        tzset();
        ASSERT_TRUE(m_program.Open());
        g_settings.SetInt(SID_DAYS_TO_KEEP, 14);
        ASSERT_TRUE(GetGlobalSettings()->Load("Settings.xrc"));
        ASSERT_TRUE(GetStringResource().Load("strings.xrc"));
        SetCountryCodeTable(
            BuildCountryList([](const wxString& id) { return GetStringResource().Get(id); }));
        InstallProgramCoreSources();
        UseFakeEngineAdapter();
        GetVoipHandler().SetAccountNumber("1001");
        InstallHandlersOnce();
        ASSERT_TRUE(wxXmlResource::Get()->Load("skin.xrc"));
        m_frame = new wxFrame(nullptr, wxID_ANY, "main", wxPoint(10, 10), wxSize(200, 100));
        m_frame->Show();
        m_screen = std::make_unique<spCallHistoryScreenHandler>();
        GetCDRListHandler().LoginAs("1001");
    }
    void TearDown() override {
        m_screen.reset();
        m_frame->Destroy();
        Pump(std::chrono::milliseconds(5));
        wxXmlResource::Get()->Unload("skin.xrc");
    }

    // Opens the screen through the hub and runs look while it is up; look
    // closes it (by name) before it returns. False when the screen did not
    // come up.
    bool WhileOpen(const std::function<void(wxDialog&)>& look) {
        bool seen = false;
        m_frame->CallAfter([&] {
            auto* dialog = wxDynamicCast(wxWindow::FindWindowByName("CallHistoryScreen"), wxDialog);
            if (dialog == nullptr || !dialog->IsModal()) {
                if (dialog) dialog->EndModal(wxID_CANCEL);
                return;
            }
            seen = true;
            Pump(std::chrono::milliseconds(600));
            look(*dialog);
        });
        GetGuiSignals().m_sig_show_call_history.emit(m_frame);
        Pump();
        return seen;
    }

    static wxString Label(wxWindow& dialog, const char* id) {
        wxWindow* window = dialog.FindWindow(XRCID(id));
        return window ? window->GetLabel() : wxString("<missing>");
    }

    // What the dialog shows now, in the build's artefacts folder.
    static void Shot(wxWindow& window, const char* name) {
        window.Refresh();
        window.Update();
        Pump(std::chrono::milliseconds(100));
        const wxRect rect = window.GetScreenRect();
        std::filesystem::create_directories(ARTEFACT_DIR);
        const std::string command = "import -window root -crop " + std::to_string(rect.width) +
                                    "x" + std::to_string(rect.height) + "+" +
                                    std::to_string(rect.x) + "+" + std::to_string(rect.y) + " '" +
                                    ARTEFACT_DIR + "/" + name + ".png'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }

    static void Close(const wxString& name = "CallHistoryScreen") {
        GetGuiSignals().m_sig_close_screen.emit(name);
    }

    void AddThreeRecords() {
        spCDRListHandler& records = GetCDRListHandler();
        records.AddCDR("Tue, 01 Dec 2026 12:00:00 GMT", "Chile", "5622345678", "0.10", "00:12");
        records.AddCDR("Wed, 02 Dec 2026 13:00:00 GMT", "Zambia", "260211234", "1.20", "01:05");
        records.AddCDR("Thu, 03 Dec 2026 14:30:00 GMT", "United Kingdom", "442071234567", "0.30",
                       "1:02:05");
    }

    ProgramHome m_program;
    wxFrame* m_frame = nullptr;
    std::unique_ptr<spCallHistoryScreenHandler> m_screen;
};

}  // namespace

TEST_F(HistoryScreenTest, NoRecordsShowsTheHeaderRowAndTheNoCallsText) {
    const bool seen = WhileOpen([&](wxDialog& dialog) {
        Shot(dialog, "call_history_empty");
        EXPECT_EQ(Label(dialog, "ID_STATIC_ACCOUNT"), "1001");
        EXPECT_EQ(Label(dialog, "ID_STATIC_CALL_DETAIL_LABEL"), "No calls in the last 14 days");
        const spStringResource& texts = GetStringResource();
        EXPECT_EQ(Label(dialog, "ID_STATIC_COUNT_LABEL"), texts.Get("ID_STR_COUNT_LABEL"));
        EXPECT_EQ(Label(dialog, "ID_STATIC_LOCATION_LABEL"), texts.Get("ID_STR_LOCATION_LABEL"));
        EXPECT_EQ(Label(dialog, "ID_STATIC_AMOUNT_LABEL"), texts.Get("ID_STR_AMOUNT_LABEL"));
        EXPECT_EQ(dialog.FindWindow("NUMBER_1"), nullptr);
        wxWindow* header = dialog.FindWindow(XRCID("ID_STATIC_COUNT_LABEL"));
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->GetContainingSizer()->GetItemCount(), 6u) << "the header row alone";
        Close();
    });
    EXPECT_TRUE(seen);
    EXPECT_EQ(wxWindow::FindWindowByName("CallHistoryScreen"), nullptr);
}

TEST_F(HistoryScreenTest, ThreeRecordsReadNewestFirstInNamedCells) {
    AddThreeRecords();
    const bool seen = WhileOpen([&](wxDialog& dialog) {
        Shot(dialog, "call_history_three");
        EXPECT_EQ(Label(dialog, "ID_STATIC_CALL_DETAIL_LABEL"), "Calls of the last 14 days");
        // Rows 3, 2, 1 from the top.
        int last_y = -1;
        for (int k = 3; k >= 1; --k) {
            wxWindow* cell = dialog.FindWindow(wxString::Format("NUMBER_%d", k));
            ASSERT_NE(cell, nullptr) << k;
            EXPECT_EQ(cell->GetLabel(), wxString::Format("%d", k));
            EXPECT_GT(cell->GetPosition().y, last_y) << k;
            last_y = cell->GetPosition().y;
        }
        // The first row's cells, in the sizer's order after the header: the
        // date and the number in the forms the main window shows.
        const struct {
            const char* name;
            wxString text;
            int width;
        } first_row[] = {{"NUMBER_3", "3", 60},
                         {"TIME_3", "03 Dec 2:30 PM", 120},
                         {"LOCATION_3", "United Kingdom", 150},
                         {"PHONENUMBER_3", "+44 2071234567", 160},
                         {"AMOUNT_3", "0.30", 100},
                         {"DURATION_3", "1:02:05", 100}};
        wxWindow* account = dialog.FindWindow(XRCID("ID_STATIC_ACCOUNT"));
        wxSizer* rows = dialog.FindWindow(XRCID("ID_STATIC_COUNT_LABEL"))->GetContainingSizer();
        ASSERT_EQ(rows->GetItemCount(), 6u * 4);
        for (std::size_t k = 0; k < std::size(first_row); ++k) {
            SCOPED_TRACE(first_row[k].name);
            wxWindow* cell = rows->GetItem(6 + k)->GetWindow();
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->GetName(), first_row[k].name);
            EXPECT_EQ(cell->GetLabel(), first_row[k].text);
            EXPECT_EQ(cell->GetSize(), wxSize(first_row[k].width, 18));
            EXPECT_EQ(cell->GetForegroundColour(), account->GetForegroundColour());
        }
        Close();
    });
    EXPECT_TRUE(seen);
}

TEST_F(HistoryScreenTest, OpeningTwiceBuildsTwoIndependentDialogs) {
    AddThreeRecords();
    ASSERT_TRUE(WhileOpen([&](wxDialog&) { Close(); }));
    EXPECT_EQ(wxWindow::FindWindowByName("CallHistoryScreen"), nullptr) << "the first is gone";
    GetCDRListHandler().AddCDR("Fri, 04 Dec 2026 09:00:00 GMT", "Chile", "5622345679", "0.05",
                               "00:03");
    ASSERT_TRUE(WhileOpen([&](wxDialog& dialog) {
        EXPECT_NE(dialog.FindWindow("NUMBER_4"), nullptr) << "built anew from the records";
        wxSizer* rows = dialog.FindWindow(XRCID("ID_STATIC_COUNT_LABEL"))->GetContainingSizer();
        EXPECT_EQ(rows->GetItemCount(), 6u * 5) << "nothing of the first";
        Close();
    }));
}

TEST_F(HistoryScreenTest, CloseByAnotherNameLeavesItOpen) {
    bool still_open = false;
    const bool seen = WhileOpen([&](wxDialog& dialog) {
        Close("CountryCodesScreen");
        Close("callhistoryscreen");
        Pump(std::chrono::milliseconds(100));
        still_open = dialog.IsModal() && dialog.IsShown();
        Close();
    });
    EXPECT_TRUE(seen);
    EXPECT_TRUE(still_open);
    EXPECT_EQ(wxWindow::FindWindowByName("CallHistoryScreen"), nullptr);
}
