#pragma once
// XRC handlers of the program's own controls, and its versions of the
// toolkit's panel, slider, check box and radio button handlers (for layouts
// that say "wxPanel", "wxSlider", "wxCheckBox" and "wxRadioButton").
#include <wx/xml/xml.h>
#include <wx/xrc/xh_chckb.h>
#include <wx/xrc/xh_radbt.h>
#include <wx/xrc/xmlres.h>

class spImageListBox;

// Registers every handler the program's layouts use, in the order they are
// tried. Called once, before the first layout file is loaded.
void InitAllHandlers();

#define SP_DECLARE_XRC_HANDLER(Name)              \
    class Name : public wxXmlResourceHandler {    \
      public:                                     \
        Name();                                   \
        wxObject* DoCreateResource() override;    \
        bool CanHandle(wxXmlNode* node) override; \
                                                  \
      private:                                    \
        wxDECLARE_DYNAMIC_CLASS(Name);            \
    }

SP_DECLARE_XRC_HANDLER(wxSpBitmapButtonXmlHandler);
SP_DECLARE_XRC_HANDLER(wxBitmapToggleButtonXmlHandler);
SP_DECLARE_XRC_HANDLER(wxAudioMeterXmlHandler);
SP_DECLARE_XRC_HANDLER(wxFontXmlHandler);
SP_DECLARE_XRC_HANDLER(wxAudioScaleXmlHandler);
SP_DECLARE_XRC_HANDLER(wxClickableTextXmlHandler);
SP_DECLARE_XRC_HANDLER(wxBmpSliderXmlHandler);
SP_DECLARE_XRC_HANDLER(wxStaticPictureXmlHandler);
SP_DECLARE_XRC_HANDLER(spPanelXmlHandler);
SP_DECLARE_XRC_HANDLER(spSliderXmlHandler);

#undef SP_DECLARE_XRC_HANDLER

// The toolkit's own handlers, creating the program's check box and radio
// button (buttons/check_buttons.h) unless the layout names a subclass.
class spCheckBoxXmlHandler : public wxCheckBoxXmlHandler {
  public:
    wxObject* DoCreateResource() override;

  private:
    wxDECLARE_DYNAMIC_CLASS(spCheckBoxXmlHandler);
};

class spRadioButtonXmlHandler : public wxRadioButtonXmlHandler {
  public:
    wxObject* DoCreateResource() override;

  private:
    wxDECLARE_DYNAMIC_CLASS(spRadioButtonXmlHandler);
};

// Creates list boxes and, while it fills one, the "item" elements of its
// content.
class wxImageListBoxXmlHandler : public wxXmlResourceHandler {
  public:
    wxImageListBoxXmlHandler();
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;

  private:
    bool m_inside_box = false;
    spImageListBox* m_box = nullptr;

    wxDECLARE_DYNAMIC_CLASS(wxImageListBoxXmlHandler);
};
