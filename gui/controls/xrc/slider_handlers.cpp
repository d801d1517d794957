#include "sliders/bitmap_slider.h"
#include "sliders/bitmap_volume_slider.h"
#include "sliders/volume_slider.h"
#include "xrc/handlers.h"

wxIMPLEMENT_DYNAMIC_CLASS(wxBmpSliderXmlHandler, wxXmlResourceHandler);
wxIMPLEMENT_DYNAMIC_CLASS(spSliderXmlHandler, wxXmlResourceHandler);

wxBmpSliderXmlHandler::wxBmpSliderXmlHandler() {
    XRC_ADD_STYLE(wxSL_HORIZONTAL);
    XRC_ADD_STYLE(wxSL_VERTICAL);
    XRC_ADD_STYLE(wxSL_INVERSE);
    AddWindowStyles();
}

bool wxBmpSliderXmlHandler::CanHandle(wxXmlNode* node) {
    return IsOfClass(node, "spBitmapSlider");
}

wxObject* wxBmpSliderXmlHandler::DoCreateResource() {
    const wxBitmap background = GetBitmap("bgbmp", wxART_OTHER);
    const wxBitmap thumb = GetBitmap("trackbar_bmp", wxART_OTHER);
    spBitmapSlider* slider = nullptr;
    if (auto* volume = dynamic_cast<spBitmapVolumeSlider*>(m_instance)) {
        volume->Create(m_parentAsWindow, GetID(), background, thumb, GetLong("type", 4),
                       GetLong("device_id", 0), GetPosition(), GetSize(), GetStyle("style", 0),
                       wxDefaultValidator, GetName());
        slider = volume;
    } else {
        XRC_MAKE_INSTANCE(plain, spBitmapSlider)
        plain->Create(m_parentAsWindow, GetID(), background, thumb, GetLong("range", 100),
                      GetPosition(), GetSize(), GetStyle("style", 0), wxDefaultValidator,
                      GetName());
        slider = plain;
    }
    if (HasParam("bgbmp_disabled")) {
        slider->SetDisabledBackground(GetBitmap("bgbmp_disabled", wxART_OTHER));
    }
    if (HasParam("trackbar_bmp_disabled")) {
        slider->SetDisabledThumb(GetBitmap("trackbar_bmp_disabled", wxART_OTHER));
    }
    if (HasParam("value")) slider->SetValue(GetLong("value"));
    if (HasParam("track_pos")) slider->SetTrackPosition(GetLong("track_pos"));
    if (HasParam("click_zone")) slider->SetClickZone(GetLong("click_zone"));
    if (HasParam("trackbar_offset_low")) slider->SetLowOffset(GetLong("trackbar_offset_low"));
    if (HasParam("trackbar_offset_high")) slider->SetHighOffset(GetLong("trackbar_offset_high"));
    SetupWindow(slider);
    return slider;
}

spSliderXmlHandler::spSliderXmlHandler() {
    XRC_ADD_STYLE(wxSL_HORIZONTAL);
    XRC_ADD_STYLE(wxSL_VERTICAL);
    XRC_ADD_STYLE(wxSL_AUTOTICKS);
    XRC_ADD_STYLE(wxSL_LABELS);
    XRC_ADD_STYLE(wxSL_LEFT);
    XRC_ADD_STYLE(wxSL_TOP);
    XRC_ADD_STYLE(wxSL_RIGHT);
    XRC_ADD_STYLE(wxSL_BOTTOM);
    XRC_ADD_STYLE(wxSL_BOTH);
    XRC_ADD_STYLE(wxSL_SELRANGE);
    XRC_ADD_STYLE(wxSL_INVERSE);
    AddWindowStyles();
}

bool spSliderXmlHandler::CanHandle(wxXmlNode* node) {
    return IsOfClass(node, "wxSlider");
}

wxObject* spSliderXmlHandler::DoCreateResource() {
    wxSlider* slider = nullptr;
    if (auto* volume = dynamic_cast<spVolumeSlider*>(m_instance)) {
        volume->Create(m_parentAsWindow, GetID(), GetLong("type", 4), GetLong("device_id", 0),
                       GetPosition(), GetSize(), GetStyle("style", 0), wxDefaultValidator,
                       GetName());
        slider = volume;
    } else {
        XRC_MAKE_INSTANCE(plain, wxSlider)
        plain->Create(m_parentAsWindow, GetID(), GetLong("value", 0), GetLong("min", 0),
                      GetLong("max", 100), GetPosition(), GetSize(), GetStyle("style", 0),
                      wxDefaultValidator, GetName());
        slider = plain;
    }
    if (HasParam("tickfreq")) slider->SetTickFreq(GetLong("tickfreq"));
    if (HasParam("pagesize")) slider->SetPageSize(GetLong("pagesize"));
    if (HasParam("linesize")) slider->SetLineSize(GetLong("linesize"));
    if (HasParam("thumb")) slider->SetThumbLength(GetLong("thumb"));
    if (HasParam("tick")) slider->SetTick(GetLong("tick"));
    if (HasParam("selmin") && HasParam("selmax")) {
        slider->SetSelection(GetLong("selmin"), GetLong("selmax"));
    }
    SetupWindow(slider);
    return slider;
}
