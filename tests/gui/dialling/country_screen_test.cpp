/*
 * Tests the country-codes screen. Each test fills the string resource with country names and shows
 * the screen through the signal hub over a bare main frame. It then inspects the live dialog from
 * a callback queued with CallAfter and closes the dialog by its window name. SetUp writes kLayout
 * into a temporary home and loads it into the global XRC resource. TearDown destroys the frame,
 * unloads the layout and resets the country table, string resource and signal hub, so each test
 * starts from empty shared state. The list comes from the country texts, so they must be set
 * before Show.
 */
#include <gtest/gtest.h>

#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "core/country_codes.h"
#include "core/gui_signals.h"
#include "core/string_resource.h"
#include "gui_env.h"
#include "input/country_code_selector.h"
#include "input/country_codes_screen.h"
#include "temp_home.h"
#include "wx_printers.h"

namespace {

// The screen's resource as the layout has it, with plain texts for labels.
const char kLayout[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">
  <object class="wxDialog" name="ID_DIALOG_COUNTRY_CODES">
    <title>Country codes</title>
    <object class="wxBoxSizer">
      <orient>wxVERTICAL</orient>
      <object class="sizeritem">
        <option>1</option>
        <flag>wxEXPAND</flag>
        <object class="wxScrolledWindow" name="ID_PANEL_COUNTRY_CODES">
          <size>360,300</size>
          <object class="wxBoxSizer">
            <orient>wxVERTICAL</orient>
            <object class="sizeritem">
              <object class="wxFlexGridSizer">
                <cols>2</cols>
                <object class="sizeritem">
                  <object class="wxStaticText" name="ID_STATIC_COUNTRY_NAME_LABEL"><label>x</label></object>
                </object>
                <object class="sizeritem">
                  <object class="wxStaticText" name="ID_STATIC_COUNTRY_CODES_LABEL"><label>y</label></object>
                </object>
              </object>
            </object>
          </object>
        </object>
      </object>
    </object>
  </object>
</resource>
)";

// The screen over a main window that holds only the country-code box, the
// list from the string texts the test sets before Show.
class CountryScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The brand file needs only the default code; the layout file goes beside it under the
        // temporary home, and TearDown unloads it by the same path.
        m_home.LoadBrand({{"DEFAULT_COUNTRY_CODE", "1"}});
        m_layout = m_home.path() + "/countries.xrc";
        std::ofstream(m_layout) << kLayout;
        // Handlers must be registered before Load so the dialog, sizers and scrolled window in
        // kLayout can be built; a failed load ends the test here.
        wxXmlResource::Get()->InitAllHandlers();
        ASSERT_TRUE(wxXmlResource::Get()->Load(m_layout));
    }
    void TearDown() override {
        // Destroy of a top-level window is deferred to idle time, so the short pump lets the frame
        // go before the shared singletons it used are deleted.
        if (m_main != nullptr) m_main->Destroy();
        Pump(std::chrono::milliseconds(5));
        wxXmlResource::Get()->Unload(m_layout);
        SetCountryCodeTable({});
        DeleteStringResource();
        DeleteGuiSignals();
    }
    // Shows the screen modally; while it is up, with_screen gets it, and then
    // it is closed (whether or not the checks got to the end).
    void Show(const std::function<void(wxWindow& screen)>& with_screen) {
        // The frame only has to carry a combo box under ID_COMBOBOX_COUNTRY_CODE; without it
        // selector.Init returns false and the ASSERT ends Show.
        m_main = new wxFrame(nullptr, wxID_ANY, "main");
        new wxComboBox(m_main, XRCID("ID_COMBOBOX_COUNTRY_CODE"), "");
        m_main->Show();
        spCountryCodeSelector selector;
        ASSERT_TRUE(selector.Init(m_main));
        spCountryCodesScreenHandler screen;
        // Queued before the emit because the show signal does not return while the modal screen is
        // up; the callback runs from the screen's own event loop, and the close signal afterwards
        // ends that loop.
        m_main->CallAfter([&] {
            wxWindow* dialog = wxWindow::FindWindowByName("CountryCodesScreen");
            ASSERT_NE(dialog, nullptr);
            with_screen(*dialog);
            GetGuiSignals().m_sig_close_screen.emit("CountryCodesScreen");
        });
        GetGuiSignals().m_sig_show_country_codes.emit(m_main, &selector);
    }

    TempHome m_home;
    std::string m_layout;
    wxFrame* m_main = nullptr;
};

}  // namespace

TEST_F(CountryScreenTest, ListsEveryCountryAndClosesByName) {
    GetStringResource().Set("ID_COUNTRY_NAME_001", "Zambia (260)");
    GetStringResource().Set("ID_COUNTRY_NAME_002", "Chile (56)");
    GetStringResource().Set("ID_COUNTRY_NAME_003", "United Kingdom (44)");
    GetStringResource().Set("ID_COUNTRY_NAME_004", "Trinidad & <Tobago> 'T&T' (1868)");
    GetStringResource().Set("ID_COUNTRY_NAME_005",
                            "Saint Vincent and the Grenadines, the long name (1784)");
    GetStringResource().Set("ID_STR_COUNTRY_NAME_LABEL", "Country");
    GetStringResource().Set("ID_STR_COUNTRY_CODES_LABEL", "Code");

    // Counts cells named COUNTRY_NAME_0, _1, … until FindWindow misses, so a gap in the numbering
    // would stop the count early.
    int rows = 0;
    wxString first_name, first_code, header, marked_name;
    wxSize long_name_size, long_name_best;
    Show([&](wxWindow& dialog) {
        for (; dialog.FindWindow(wxString::Format("COUNTRY_NAME_%d", rows)); ++rows) {
        }
        // Sorted, the five rows are Chile, Saint Vincent…, Trinidad…, United Kingdom, Zambia. So
        // row 0 is Chile, row 1 the long name and row 2 the name with markup characters, and each
        // code in parentheses goes to its own COUNTRY_CODE cell.
        first_name = dialog.FindWindow("COUNTRY_NAME_0")->GetLabel();
        first_code = dialog.FindWindow("COUNTRY_CODE_0")->GetLabel();
        marked_name = dialog.FindWindow("COUNTRY_NAME_2")->GetLabel();
        long_name_size = dialog.FindWindow("COUNTRY_NAME_1")->GetSize();
        long_name_best = dialog.FindWindow("COUNTRY_NAME_1")->GetBestSize();
        // The header comes from ID_STR_COUNTRY_NAME_LABEL and replaces the x placeholder in
        // kLayout.
        header = dialog.FindWindow(XRCID("ID_STATIC_COUNTRY_NAME_LABEL"))->GetLabel();
        // A close for another screen name must leave this one open; only the second emit is
        // expected to close it.
        GetGuiSignals().m_sig_close_screen.emit("SettingsScreen");
        GetGuiSignals().m_sig_close_screen.emit("CountryCodesScreen");
    });
    EXPECT_EQ(rows, 5);
    EXPECT_EQ(first_name, "Chile");
    EXPECT_EQ(first_code, "56");
    // Names are shown as they are, whatever characters they hold.
    EXPECT_EQ(marked_name, "Trinidad & <Tobago> 'T&T'");
    // A name wider than its column takes more lines, all of them shown.
    EXPECT_GT(long_name_size.y, 18);
    EXPECT_GE(long_name_size.y, long_name_best.y);
    EXPECT_LE(long_name_best.x, 180);
    EXPECT_EQ(header, "Country");
    // The dialog goes away in idle time, so events are pumped before checking that no window by
    // its name is left.
    Pump();
    EXPECT_EQ(wxWindow::FindWindowByName("CountryCodesScreen"), nullptr);
}

// The rows act as one list: a click on either cell of a row selects the row
// (both cells in the selection colours, no text cursor in them) and the
// wheel over the rows scrolls the list.
TEST_F(CountryScreenTest, ClickSelectsTheRowAndTheWheelScrollsOverTheRows) {
    // Forty entries make the list taller than its 300-pixel panel in kLayout, so there is
    // something to scroll. Names Country 01 to 40 sort in number order, so row r shows Country
    // r+1.
    for (int k = 1; k <= 40; ++k) {
        GetStringResource().Set(wxString::Format("ID_COUNTRY_NAME_%03d", k),
                                wxString::Format("Country %02d (%d)", k, 200 + k));
    }
    Show([](wxWindow& screen) {
        wxWindow* dialog = &screen;  // the screen, with its rows
        // Gives the modal screen time to lay out and paint before cell positions are read.
        Pump(std::chrono::milliseconds(200));
        const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
        const auto cell = [dialog](const char* column, int row) {
            return dialog->FindWindow(wxString::Format("COUNTRY_%s_%d", column, row));
        };
        const auto selected = [&](int row) {
            return cell("NAME", row)->GetBackgroundColour() == highlight &&
                   cell("CODE", row)->GetBackgroundColour() == highlight;
        };
        wxUIActionSimulator sim;
        const struct {
            const char* column;
            int row;
        } clicks[] = {{"NAME", 3}, {"CODE", 5}};
        for (const auto& click : clicks) {
            SCOPED_TRACE(click.column);
            wxWindow* target = cell(click.column, click.row);
            // Aims just inside the cell's top-left corner so the click lands on the cell itself.
            sim.MouseMove(target->GetScreenRect().GetPosition() + wxPoint(10, 9));
            sim.MouseClick();
            // Simulated input arrives asynchronously, so this loop pumps up to 100 times until
            // both cells of the row carry the highlight colour.
            for (int k = 0; k < 100 && !selected(click.row); ++k) Pump();
            EXPECT_TRUE(selected(click.row));
            EXPECT_NE(wxWindow::FindFocus(), target) << "no text cursor in the cell";
        }
        // Selecting row 5 through its code cell must clear row 3, so only one row is highlighted
        // at a time.
        EXPECT_FALSE(cell("NAME", 3)->GetBackgroundColour() == highlight);

        auto* list =
            dynamic_cast<wxScrolledWindow*>(dialog->FindWindow(XRCID("ID_PANEL_COUNTRY_CODES")));
        ASSERT_NE(list, nullptr);
        const wxPoint over = cell("NAME", 1)->GetScreenRect().GetPosition() + wxPoint(10, 9);
        // The wheel goes through xdotool, where X11 button 5 is one step down. It needs an X
        // display, and the test stops if the command returns non-zero.
        const std::string wheel_down = "xdotool mousemove " + std::to_string(over.x) + " " +
                                       std::to_string(over.y) + " click 5";
        ASSERT_EQ(std::system(wheel_down.c_str()), 0);
        int top = 0;
        // The view start stays 0 until the scroll is handled, so this loop waits up to 100 pumps
        // for it to move.
        for (int k = 0; k < 100 && top == 0; ++k) {
            Pump();
            list->GetViewStart(nullptr, &top);
        }
        EXPECT_GT(top, 0);
    });
}
