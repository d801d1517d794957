#include <gtest/gtest.h>

#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include <filesystem>
#include <fstream>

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

}  // namespace

TEST(CountryScreen, ListsEveryCountryAndClosesByName) {
    TempHome home;
    home.LoadBrand({{"DEFAULT_COUNTRY_CODE", "1"}});
    const std::string layout = home.path() + "/countries.xrc";
    std::ofstream(layout) << kLayout;
    wxXmlResource::Get()->InitAllHandlers();
    ASSERT_TRUE(wxXmlResource::Get()->Load(layout));
    GetStringResource().Set("ID_COUNTRY_NAME_001", "Zambia (260)");
    GetStringResource().Set("ID_COUNTRY_NAME_002", "Chile (56)");
    GetStringResource().Set("ID_COUNTRY_NAME_003", "United Kingdom (44)");
    GetStringResource().Set("ID_COUNTRY_NAME_004", "Trinidad & <Tobago> 'T&T' (1868)");
    GetStringResource().Set("ID_COUNTRY_NAME_005",
                            "Saint Vincent and the Grenadines, the long name (1784)");
    GetStringResource().Set("ID_STR_COUNTRY_NAME_LABEL", "Country");
    GetStringResource().Set("ID_STR_COUNTRY_CODES_LABEL", "Code");

    wxFrame* main = new wxFrame(nullptr, wxID_ANY, "main");
    new wxComboBox(main, XRCID("ID_COMBOBOX_COUNTRY_CODE"), "");
    main->Show();
    spCountryCodeSelector selector;
    ASSERT_TRUE(selector.Init(main));
    spCountryCodesScreenHandler screen;

    int rows = 0;
    wxString first_name, first_code, header, marked_name;
    wxSize long_name_size, long_name_best;
    main->CallAfter([&] {
        wxWindow* dialog = wxWindow::FindWindowByName("CountryCodesScreen");
        ASSERT_NE(dialog, nullptr);
        for (; dialog->FindWindow(wxString::Format("COUNTRY_NAME_%d", rows)); ++rows) {
        }
        first_name = dialog->FindWindow("COUNTRY_NAME_0")->GetLabel();
        first_code = dialog->FindWindow("COUNTRY_CODE_0")->GetLabel();
        marked_name = dialog->FindWindow("COUNTRY_NAME_2")->GetLabel();
        long_name_size = dialog->FindWindow("COUNTRY_NAME_1")->GetSize();
        long_name_best = dialog->FindWindow("COUNTRY_NAME_1")->GetBestSize();
        header = dialog->FindWindow(XRCID("ID_STATIC_COUNTRY_NAME_LABEL"))->GetLabel();
        GetGuiSignals().m_sig_close_screen.emit("SettingsScreen");
        GetGuiSignals().m_sig_close_screen.emit("CountryCodesScreen");
    });
    GetGuiSignals().m_sig_show_country_codes.emit(main, &selector);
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
    Pump();
    EXPECT_EQ(wxWindow::FindWindowByName("CountryCodesScreen"), nullptr);

    main->Destroy();
    Pump(std::chrono::milliseconds(5));
    SetCountryCodeTable({});
    DeleteStringResource();
    DeleteGuiSignals();
}
