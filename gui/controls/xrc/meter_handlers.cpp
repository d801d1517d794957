#include "meters/audio_meter.h"
#include "meters/audio_scale.h"
#include "xrc/handlers.h"

wxIMPLEMENT_DYNAMIC_CLASS(wxAudioMeterXmlHandler, wxXmlResourceHandler);
wxIMPLEMENT_DYNAMIC_CLASS(wxAudioScaleXmlHandler, wxXmlResourceHandler);

wxAudioMeterXmlHandler::wxAudioMeterXmlHandler() {
    XRC_ADD_STYLE(wxHORIZONTAL);
    XRC_ADD_STYLE(wxVERTICAL);
    XRC_ADD_STYLE(wxALIGN_LEFT);
    XRC_ADD_STYLE(wxALIGN_TOP);
    XRC_ADD_STYLE(wxALIGN_RIGHT);
    XRC_ADD_STYLE(wxALIGN_BOTTOM);
    AddWindowStyles();
}

bool wxAudioMeterXmlHandler::CanHandle(wxXmlNode* node) {
    return IsOfClass(node, "spAudioMeter");
}

wxObject* wxAudioMeterXmlHandler::DoCreateResource() {
    XRC_MAKE_INSTANCE(meter, spAudioMeter)
    meter->Create(m_parentAsWindow, GetID(), GetLong("range", 10), GetPosition(), GetSize(),
                  GetStyle("style", 0), wxDefaultValidator, GetName());
    if (HasParam("value")) meter->SetValue(GetLong("value"));
    if (HasParam("bar_gap")) meter->SetBarGap(GetDimension("bar_gap"));
    if (HasParam("line_gap")) meter->SetLineGap(GetDimension("line_gap"));
    if (HasParam("line")) meter->SetLine(GetDimension("line"));
    SetupWindow(meter);
    return meter;
}

wxAudioScaleXmlHandler::wxAudioScaleXmlHandler() {
    AddWindowStyles();
}

bool wxAudioScaleXmlHandler::CanHandle(wxXmlNode* node) {
    return IsOfClass(node, "spAudioScale");
}

wxObject* wxAudioScaleXmlHandler::DoCreateResource() {
    XRC_MAKE_INSTANCE(scale, spAudioScale)
    scale->Create(m_parentAsWindow, GetID(), GetLong("range", 10), GetPosition(), GetSize(),
                  GetStyle("style", 0), wxDefaultValidator, GetName());
    if (HasParam("value")) scale->SetValue(GetLong("value"), false);
    if (HasParam("bar_gap")) scale->SetBarGap(GetDimension("bar_gap"));
    if (HasParam("steps")) scale->SetSteps(GetLong("steps"));
    if (HasParam("bar_color")) scale->SetBarColour(GetColour("bar_color"));
    if (HasParam("shadow_color")) scale->SetShadowColour(GetColour("shadow_color"));
    SetupWindow(scale);
    return scale;
}
