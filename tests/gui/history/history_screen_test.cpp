/*
 * Checks the call history screen as the main window opens it, through the GUI signal hub. SetUp
 * loads the shipped settings, strings, country table, brand and skin, logs the record list in as
 * 1001, and keeps a screen handler alive for the whole test. Each test adds records, then calls
 * WhileOpen. WhileOpen queues a call that runs inside the screen's modal loop, emits the show
 * signal, and lets its callback inspect labels, the spHistoryRows model and screen captures. The
 * callback closes the screen by name before returning. A Watchdog ends the whole process if the
 * screen keeps the main thread too long.
 */
#include <gtest/gtest.h>

#include <wx/dialog.h>
#include <wx/filefn.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "brand/global_settings.h"
#include "core/country_codes.h"
#include "core/gui_signals.h"
#include "core/service_sources.h"
#include "core/string_resource.h"
#include "core/voip_handler.h"
#include "dialstring/dial_string_sources.h"
#include "gui_env.h"
#include "history/call_history_screen.h"
#include "history/history_rows.h"
#include "program_home.h"
#include "records/cdr_list_handler.h"
#include "settings/setting_schema.h"
#include "settings/settings_config.h"
#include "settings/settings_store.h"
#include "temp_home.h"
#include "wx_printers.h"
#include "xrc/handlers.h"

namespace {

// Ends the test process when it is not let go of in time: a screen that
// holds the main thread for minutes would otherwise hold the run until
// ctest's own limit.
class Watchdog {
  public:
    // The thread waits on the condition variable for up to limit. The predicate covers spurious
    // wakeups and the case where the destructor set m_done before the wait began. If the limit
    // passes with m_done still false, it prints what and calls _Exit(1), which ends the process
    // without unwinding, so a blocked main thread cannot stop it.
    Watchdog(std::chrono::seconds limit, const char* what)
        : m_thread([this, limit, what] {
              std::unique_lock lock(m_mutex);
              if (m_released.wait_for(lock, limit, [this] { return m_done; })) return;
              std::fprintf(stderr, "%s\n", what);
              std::_Exit(1);
          }) {}
    // m_done is set under the mutex before notifying, so the waiting thread's predicate sees it
    // even if the notification comes before it waits. join keeps the thread from outliving the
    // mutex and flag it reads.
    ~Watchdog() {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_released.notify_one();
        m_thread.join();
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_done = false;
    // Declared last because members are built in declaration order: the lambda started here
    // already uses m_mutex, m_released and m_done.
    std::thread m_thread;
};

// A service date, minutes after the start of 1 December 2026 (UTC).
wxString ServiceDate(int minutes) {
    // minutes is widened to time_t before the multiply, so the product is computed in time_t. For
    // example, minutes 10 adds 600 seconds and prints as 00:10:00 GMT. gmtime_r keeps the result
    // independent of TZ.
    const std::time_t when = 1796083200 + std::time_t{minutes} * 60;
    std::tm fields{};
    gmtime_r(&when, &fields);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &fields);
    return text;
}

// The shipped layout, strings and brand file; the screen opened through the
// hub from a plain frame, as the main window opens it.
class HistoryScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The service's dates are UTC; the screen shows them in local time.
        setenv("TZ", "UTC", 1);
        // tzset makes the C library reread TZ after setenv; without it, local-time conversions
        // could keep the earlier zone and shift every expected time.
        tzset();
        ASSERT_TRUE(m_program.Open());
        // The 14 here is the figure the "last 14 days" labels below are expected to show.
        g_settings.SetInt(SID_DAYS_TO_KEEP, 14);
        ASSERT_TRUE(GetGlobalSettings()->Load("Settings.xrc"));
        ASSERT_TRUE(GetStringResource().Load("strings.xrc"));
        // The table is built by looking names up in the string resource, so it must come after the
        // strings are loaded.
        SetCountryCodeTable(
            BuildCountryList([](const wxString& id) { return GetStringResource().Get(id); }));
        InstallProgramCoreSources();
        UseFakeEngineAdapter();
        GetVoipHandler().SetAccountNumber("1001");
        InstallHandlersOnce();
        // The XRC handlers are installed before the skin is loaded. TearDown unloads the skin, so
        // each test loads it afresh.
        ASSERT_TRUE(wxXmlResource::Get()->Load("skin.xrc"));
        m_frame = new wxFrame(nullptr, wxID_ANY, "main", wxPoint(10, 10), wxSize(200, 100));
        m_frame->Show();
        m_screen = std::make_unique<spCallHistoryScreenHandler>();
        GetCDRListHandler().LoginAs("1001");
    }
    void TearDown() override {
        // The handler goes before the frame. The short pump lets the frame's deferred destruction
        // finish before the skin is unloaded.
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
        // Queued before the emit, so it is dispatched by the event loop that runs while the screen
        // is up. If the emit opens nothing, the Pump below runs it, it finds no modal dialog, and
        // seen stays false.
        m_frame->CallAfter([&] {
            auto* dialog = wxDynamicCast(wxWindow::FindWindowByName("CallHistoryScreen"), wxDialog);
            // A dialog that exists but is not in its modal loop counts as not seen.
            if (dialog == nullptr || !dialog->IsModal()) {
                if (dialog) dialog->EndModal(wxID_CANCEL);
                return;
            }
            seen = true;
            // Lets layout and the first paint finish before look reads rectangles or takes a
            // capture.
            Pump(std::chrono::milliseconds(600));
            look(*dialog);
        });
        // Returns once the screen's modal loop has ended, so seen is final by the return below.
        GetGuiSignals().m_sig_show_call_history.emit(m_frame);
        Pump();
        return seen;
    }

    static wxString Label(wxWindow& dialog, const char* id) {
        wxWindow* window = dialog.FindWindow(XRCID(id));
        // A missing control yields "<missing>", which fails the label comparison instead of
        // dereferencing null.
        return window ? window->GetLabel() : wxString("<missing>");
    }

    // What the dialog shows now, in the build's artefacts folder.
    static wxImage Shot(wxWindow& window, const char* name) {
        window.Refresh();
        // Refresh then Update forces a repaint now; the pump gives the display time to show it
        // before the capture.
        window.Update();
        Pump(std::chrono::milliseconds(100));
        const wxRect rect = window.GetScreenRect();
        std::filesystem::create_directories(ARTEFACT_DIR);
        const std::string file = std::string(ARTEFACT_DIR) + "/" + name + ".png";
        // ImageMagick's import crops the root window to the dialog's screen rectangle. A 400x300
        // dialog at (50,60) gives "-crop 400x300+50+60". The capture's (0,0) is therefore the
        // dialog's top-left corner.
        const std::string command = "import -window root -crop " + std::to_string(rect.width) +
                                    "x" + std::to_string(rect.height) + "+" +
                                    std::to_string(rect.x) + "+" + std::to_string(rect.y) + " '" +
                                    file + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return wxImage(file, wxBITMAP_TYPE_PNG);
    }

    static wxScrolledWindow* Panel(wxWindow& dialog) {
        return wxDynamicCast(dialog.FindWindow(XRCID("ID_PANEL_CALL_HISTORY")), wxScrolledWindow);
    }

    // Whether the picture of the dialog shows, in the panel's rectangle area
    // (client coordinates), a pixel in the colour ink (antialiased text
    // reaches it in the strokes' middle).
    static bool ShowsInk(const wxImage& picture, wxWindow& panel, const wxRect& area,
                         const wxColour& ink) {
        // Maps the panel-client area into capture coordinates. With the panel's client origin at
        // screen (120,200) and the dialog at (100,150), area (0,0) lands at pixel (20,50).
        const wxPoint origin = panel.ClientToScreen(area.GetPosition()) -
                               wxGetTopLevelParent(&panel)->GetScreenPosition();
        // The loops stop at the capture's edges, so only the visible part of a cell is searched.
        for (int y = origin.y; y < origin.y + area.height && y < picture.GetHeight(); ++y) {
            for (int x = origin.x; x < origin.x + area.width && x < picture.GetWidth(); ++x) {
                // A pixel matches when each channel is within 23 of ink, which lets the
                // antialiased middle of a stroke count.
                if (std::abs(picture.GetRed(x, y) - ink.Red()) < 24 &&
                    std::abs(picture.GetGreen(x, y) - ink.Green()) < 24 &&
                    std::abs(picture.GetBlue(x, y) - ink.Blue()) < 24)
                    return true;
            }
        }
        return false;
    }

    static void Close(const wxString& name = "CallHistoryScreen") {
        // The screen is matched by its exact name: CloseByAnotherNameLeavesItOpen expects a
        // different name and a lowercase one to leave it open.
        GetGuiSignals().m_sig_close_screen.emit(name);
    }

    void AddThreeRecords() {
        spCDRListHandler& records = GetCDRListHandler();
        // The count column numbers records oldest first, so the newest of these three shows as 3
        // in the top row. The last record has an hours-long duration to check that form too.
        records.AddCDR("Tue, 01 Dec 2026 12:00:00 GMT", "Chile", "5622345678", "0.10", "00:12");
        records.AddCDR("Wed, 02 Dec 2026 13:00:00 GMT", "Zambia", "260211234", "1.20", "01:05");
        records.AddCDR("Thu, 03 Dec 2026 14:30:00 GMT", "United Kingdom", "442071234567", "0.30",
                       "1:02:05");
    }

    ProgramHome m_program;
    wxFrame* m_frame = nullptr;
    // Created in SetUp and held until TearDown, so it exists before any show signal is emitted.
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
        const spHistoryRows* rows = spHistoryRows::Of(*Panel(dialog));
        // With no records the row model may be absent or empty; either passes.
        EXPECT_TRUE(rows == nullptr || rows->GetCount() == 0);
        wxWindow* header = dialog.FindWindow(XRCID("ID_STATIC_COUNT_LABEL"));
        ASSERT_NE(header, nullptr);
        // One sizer item per column header; no record rows were added to the grid.
        EXPECT_EQ(header->GetContainingSizer()->GetItemCount(), 6u) << "the header row alone";
        Close();
    });
    EXPECT_TRUE(seen);
    // By the time WhileOpen returns, the closed screen has been destroyed, not just hidden.
    EXPECT_EQ(wxWindow::FindWindowByName("CallHistoryScreen"), nullptr);
}

TEST_F(HistoryScreenTest, ThreeRecordsReadNewestFirstUnderTheHeader) {
    AddThreeRecords();
    const bool seen = WhileOpen([&](wxDialog& dialog) {
        const wxImage picture = Shot(dialog, "call_history_three");
        EXPECT_EQ(Label(dialog, "ID_STATIC_CALL_DETAIL_LABEL"), "Calls of the last 14 days");
        wxScrolledWindow* panel = Panel(dialog);
        ASSERT_NE(panel, nullptr);
        const spHistoryRows* rows = spHistoryRows::Of(*panel);
        ASSERT_NE(rows, nullptr);
        ASSERT_EQ(rows->GetCount(), 3);
        // Rows 3, 2, 1 from the top, the first just under the header.
        wxWindow* header = dialog.FindWindow(XRCID("ID_STATIC_COUNT_LABEL"));
        // Starts at the header's bottom. Each row's top must lie below the previous one, so the
        // rows read 3, 2, 1 downward.
        int last_y = header->GetRect().GetBottom();
        for (int row = 0; row < 3; ++row) {
            EXPECT_EQ(rows->GetText(row, 0), wxString::Format("%d", 3 - row)) << row;
            EXPECT_GT(rows->GetCellRect(row, 0).y, last_y) << row;
            last_y = rows->GetCellRect(row, 0).y;
        }
        // The first and last row indexes drawn: all three rows, 0 to 2.
        EXPECT_EQ(rows->GetDrawnRows(), std::make_pair(0, 2));
        // The first row's cells: the date and the number in the forms the
        // main window shows, each under its column's header, in the account
        // label's colour.
        const struct {
            const char* header;
            wxString text;
            int width;
        } first_row[] = {{"ID_STATIC_COUNT_LABEL", "3", 60},
                         {"ID_STATIC_TIME_LABEL", "03 Dec 2:30 PM", 120},
                         {"ID_STATIC_LOCATION_LABEL", "United Kingdom", 150},
                         {"ID_STATIC_PHONE_NUMBER_LABEL", "+44 2071234567", 160},
                         {"ID_STATIC_AMOUNT_LABEL", "0.30", 100},
                         {"ID_STATIC_DURATION_LABEL", "1:02:05", 100}};
        const wxColour ink = dialog.FindWindow(XRCID("ID_STATIC_ACCOUNT"))->GetForegroundColour();
        for (int column = 0; column < 6; ++column) {
            SCOPED_TRACE(first_row[column].header);
            const wxRect cell = rows->GetCellRect(0, column);
            EXPECT_EQ(rows->GetText(0, column), first_row[column].text);
            // Every cell is 18 pixels high and as wide as its column.
            EXPECT_EQ(cell.GetSize(), wxSize(first_row[column].width, 18));
            EXPECT_EQ(cell.x, dialog.FindWindow(XRCID(first_row[column].header))->GetPosition().x);
            // Reading the pixels confirms the text was actually painted in the account label's
            // colour, not merely placed in the model.
            EXPECT_TRUE(ShowsInk(picture, *panel, cell, ink));
        }
        Close();
    });
    EXPECT_TRUE(seen);
}

TEST_F(HistoryScreenTest, ThousandsOfRecordsOpenAtOnceAndScrollToTheOldest) {
    constexpr int kRecords = 3000;
    const char* const places[] = {"Chile", "Zambia", "United Kingdom"};
    for (int k = 1; k <= kRecords; ++k) {
        // Record k is 10*k minutes after the base, so k=1 is the oldest. The number is "4420" plus
        // k in eight digits: k=1 gives "442000000001", shown as "+44 2000000001".
        GetCDRListHandler().AddCDR(ServiceDate(k * 10), places[k % 3],
                                   wxString::Format("4420%08d", k), "0.10", "00:12");
    }
    // Armed before the screen opens and released at the end of the test's scope, after WhileOpen
    // has returned.
    const Watchdog watchdog(std::chrono::seconds(20),
                            "the call history of 3000 records did not open within 20 s");
    // The first thing the screen's modal loop does.
    std::chrono::steady_clock::time_point up{};
    // Queued before WhileOpen's own call, so it runs first and stamps the moment the modal loop
    // starts dispatching. up minus asked measures how long building and showing took.
    m_frame->CallAfter([&] { up = std::chrono::steady_clock::now(); });
    const auto asked = std::chrono::steady_clock::now();
    const bool seen = WhileOpen([&](wxDialog& dialog) {
        wxScrolledWindow* panel = Panel(dialog);
        ASSERT_NE(panel, nullptr);
        const spHistoryRows* rows = spHistoryRows::Of(*panel);
        ASSERT_NE(rows, nullptr);
        ASSERT_EQ(rows->GetCount(), kRecords);
        EXPECT_EQ(rows->GetText(0, 0), "3000");
        // On opening, at most 30 rows may be drawn, however many records there are.
        EXPECT_LE(rows->GetDrawnRows().second, 30) << "only the rows in view are drawn";

        // Scrolls to the full vertical range, then repaints and pumps so the capture shows the
        // bottom.
        panel->Scroll(0, panel->GetScrollRange(wxVERTICAL));
        panel->Update();
        Pump(std::chrono::milliseconds(200));
        const wxImage picture = Shot(dialog, "call_history_oldest");
        // The oldest call is the last row, in full view and drawn.
        const int last = kRecords - 1;
        const wxRect cell = rows->GetCellRect(last, 3);
        EXPECT_GE(cell.y, 0);
        EXPECT_LE(cell.GetBottom(), panel->GetClientSize().y);
        EXPECT_EQ(rows->GetDrawnRows().second, last);
        EXPECT_EQ(rows->GetText(last, 0), "1");
        // Record k=1 is 10 minutes after the base, shown in twelve-hour form as 12:10 AM.
        EXPECT_EQ(rows->GetText(last, 1), "01 Dec 12:10 AM");
        EXPECT_EQ(rows->GetText(last, 3), "+44 2000000001");
        EXPECT_TRUE(ShowsInk(picture, *panel, cell,
                             dialog.FindWindow(XRCID("ID_STATIC_ACCOUNT"))->GetForegroundColour()));
        Close();
    });
    EXPECT_TRUE(seen);
    // Asserted after the screen has closed; a count-dependent open time would exceed this bound.
    EXPECT_LT(up - asked, std::chrono::seconds(3)) << "on screen at once, whatever the count";
}

// The list takes the keyboard when the screen opens and when a row is
// clicked, and its keys scroll it as a list's do: End to the oldest call at
// the foot, Home back to the newest, Page Down and Up by a page, the arrows
// a step. It used to leave the keyboard to the Close button and ignore them.
TEST_F(HistoryScreenTest, TheListTakesTheKeyboardAndItsKeysScrollIt) {
    // 200 records at 10-minute steps give a list many pages long, so every scrolling key has room
    // to move.
    for (int k = 1; k <= 200; ++k) {
        GetCDRListHandler().AddCDR(ServiceDate(k * 10), "Chile", wxString::Format("5622%06d", k),
                                   "0.10", "00:12");
    }
    const bool seen = WhileOpen([&](wxDialog& dialog) {
        wxScrolledWindow* panel = Panel(dialog);
        ASSERT_NE(panel, nullptr);
        const spHistoryRows* rows = spHistoryRows::Of(*panel);
        ASSERT_NE(rows, nullptr);
        EXPECT_EQ(wxWindow::FindFocus(), panel) << "on opening";
        // The view start in scroll units, not pixels.
        const auto top = [panel] {
            int units = 0;
            panel->GetViewStart(nullptr, &units);
            return units;
        };
        const auto oldest_in_view = [&] {
            const wxRect cell = rows->GetCellRect(rows->GetCount() - 1, 0);
            return cell.y >= 0 && cell.GetBottom() <= panel->GetClientSize().y;
        };
        // Pumps events up to 100 times until done holds, then returns done's final value.
        const auto settles = [](const std::function<bool()>& done) {
            for (int k = 0; k < 100 && !done(); ++k) Pump();
            return done();
        };
        wxUIActionSimulator keys;
        // Without a window manager the keys go to the window under the pointer.
        keys.MouseMove(panel->ClientToScreen(wxPoint(20, panel->GetClientSize().y - 10)));
        Pump(std::chrono::milliseconds(100));

        keys.Char(WXK_END);
        EXPECT_TRUE(settles(oldest_in_view)) << "End";
        keys.Char(WXK_HOME);
        EXPECT_TRUE(settles([&] { return top() == 0; })) << "Home";
        keys.Char(WXK_PAGEDOWN);
        // Passes once the view start times 20 reaches half the client height. For a 300-pixel
        // client, a top of 8 passes (160 ≥ 150) and 7 does not (140).
        EXPECT_TRUE(settles([&] { return top() * 20 >= panel->GetClientSize().y / 2; }))
            << "Page Down: " << top();
        // Kept so Down and Up are checked relative to where Page Down left the view.
        const int page = top();
        keys.Char(WXK_DOWN);
        EXPECT_TRUE(settles([&] { return top() > page; })) << "Down";
        keys.Char(WXK_UP);
        EXPECT_TRUE(settles([&] { return top() == page; })) << "Up";
        keys.Char(WXK_PAGEUP);
        EXPECT_TRUE(settles([&] { return top() == 0; })) << "Page Up";

        // With the keyboard elsewhere, a click on a row gives it back.
        dialog.FindWindow(wxID_OK)->SetFocus();
        // An assertion, because the click check proves nothing if the focus never left the panel.
        ASSERT_TRUE(settles([&] { return wxWindow::FindFocus() != panel; }));
        // Aims 10 by 9 pixels into row 2's third cell, inside its 18-pixel height, so the click
        // lands on a row.
        keys.MouseMove(panel->ClientToScreen(rows->GetCellRect(2, 2).GetPosition()) +
                       wxPoint(10, 9));
        keys.MouseClick();
        EXPECT_TRUE(settles([&] { return wxWindow::FindFocus() == panel; })) << "on a click";
        keys.Char(WXK_END);
        EXPECT_TRUE(settles(oldest_in_view)) << "End after the click";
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
        const spHistoryRows* rows = spHistoryRows::Of(*Panel(dialog));
        ASSERT_NE(rows, nullptr);
        // Four records in total: the first dialog's three plus the one added after it closed.
        EXPECT_EQ(rows->GetCount(), 4) << "built anew from the records";
        EXPECT_EQ(rows->GetText(0, 0), "4");
        wxSizer* grid = dialog.FindWindow(XRCID("ID_STATIC_COUNT_LABEL"))->GetContainingSizer();
        EXPECT_EQ(grid->GetItemCount(), 6u * 2) << "nothing of the first";
        Close();
    }));
}

TEST_F(HistoryScreenTest, CloseByAnotherNameLeavesItOpen) {
    bool still_open = false;
    const bool seen = WhileOpen([&](wxDialog& dialog) {
        // Neither another screen's name nor a differently cased name may close it.
        Close("CountryCodesScreen");
        Close("callhistoryscreen");
        Pump(std::chrono::milliseconds(100));
        // Read while still inside the modal loop, before the real Close below ends it.
        still_open = dialog.IsModal() && dialog.IsShown();
        Close();
    });
    EXPECT_TRUE(seen);
    EXPECT_TRUE(still_open);
    EXPECT_EQ(wxWindow::FindWindowByName("CallHistoryScreen"), nullptr);
}
