// What the settings window enables, fills in and does before OK: the
// update-UI rules, the port fields' follow-up, the trace buttons.
#include <wx/checkbox.h>
#include <wx/filefn.h>
#include <wx/radiobox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "core/settings_access.h"
#include "core/string_resource.h"
#include "core/voip_handler.h"
#include "notices/message_box.h"
#include "notices/open_or_tell.h"
#include "settings/port_rules.h"
#include "settings/settings_window.h"
#include "trace/log_directory.h"
#include "trace/log_pruning.h"
#include "trace/trace_log.h"

namespace {

// The number a port field holds while the user types; 0 when it holds none.
long TypedPort(const wxTextCtrl* field) {
    long value = 0;
    return ReadPortNumber(field->GetValue(), value) ? value : 0;
}

void ChangeEnd(wxTextCtrl* end_field, long end) {
    // A negative end leaves the field as it is. ChangeValue sends no text event, so filling the
    // end field does not start another round of these handlers.
    if (end >= 0) end_field->ChangeValue(wxString::Format("%ld", end));
}

}  // namespace

// Only the start fields carry text events in the table, so typing in an end field never moves the
// other field.
void spSettingsWindow::OnControlPortChanged(wxCommandEvent&) {
    if (m_control_port2_field == nullptr) return;
    // The new end comes from FollowingControlEnd, given the typed start and the current end, with
    // 0 for a field that holds no number.
    ChangeEnd(m_control_port2_field, FollowingControlEnd(TypedPort(m_control_port_field),
                                                         TypedPort(m_control_port2_field)));
}

void spSettingsWindow::OnVoicePortChanged(wxCommandEvent&) {
    if (m_voice_port2_field == nullptr) return;
    ChangeEnd(m_voice_port2_field,
              FollowingVoiceEnd(TypedPort(m_voice_port_field), TypedPort(m_voice_port2_field)));
}

void spSettingsWindow::OnUpdateUsername(wxUpdateUIEvent& event) {
    // Re-evaluated on every update-UI pass, so the field follows the shared and save radios as
    // they change.
    event.Enable(SavesUserName());
}

void spSettingsWindow::OnUpdatePassword(wxUpdateUIEvent& event) {
    event.Enable(SavesPassword());
}

void spSettingsWindow::OnUpdateSaveChoice(wxUpdateUIEvent& event) {
    event.Enable(!IsShared());
}

void spSettingsWindow::OnUpdatePortFields(wxUpdateUIEvent& event) {
    // Automatic port assignment disables all four port fields; their text stays as it is.
    event.Enable(!m_auto_ports_box->GetValue());
}

void spSettingsWindow::OnStartLog(wxCommandEvent&) {
    m_logging = true;
    g_trace_log.Enable(true);
    // Stored at once, so the trace keeps running whether the dialog ends with OK or Cancel.
    g_settings.SetBool(SID_ENABLE_TRACE, true);
    spVoipHandler& voip = GetVoipHandler();
    voip.EnableEngineTrace(true);
    // Packet capture follows the box as it stands when logging starts.
    voip.EnablePacketCapture(m_pcp_trace_box->GetValue(), -1);
    // m_log_file_count still holds the count the dialog opened with until the spin's validator
    // copies the spin back.
    PruneLogFiles(m_log_file_count);
    PruneCaptureFiles(m_log_file_count);
}

void spSettingsWindow::OnStopLog(wxCommandEvent&) {
    m_logging = false;
    g_trace_log.Enable(false);
    g_settings.SetBool(SID_ENABLE_TRACE, false);
    spVoipHandler& voip = GetVoipHandler();
    voip.EnableEngineTrace(false);
    // Capture stops whatever the box says; the box keeps its value for the next start.
    voip.EnablePacketCapture(false, -1);
}

void spSettingsWindow::OnPcpTrace(wxCommandEvent&) {
    const bool on = m_pcp_trace_box->GetValue();
    g_settings.SetBool(SID_ENABLE_PCP_TRACE, on);
    // The setting follows the box at once; capture changes only while logging runs, otherwise
    // OnStartLog picks it up.
    if (m_logging) GetVoipHandler().EnablePacketCapture(on, -1);
}

// Enables nothing and disables nothing, so the box keeps the state it has.
void spSettingsWindow::OnUpdatePcpTrace(wxUpdateUIEvent&) {}

void spSettingsWindow::OnViewLog(wxCommandEvent&) {
    OpenOrTell(this, wxString::FromUTF8(g_log_directory));
}

void spSettingsWindow::OnRemoveLogs(wxCommandEvent&) {
    const spStringResource& texts = GetStringResource();
    const int answer = ShowMessageBox(texts.Get("ID_STR_REMOVE_LOGFILES"),
                                      texts.Get("ID_STR_REMOVE_LOGFILES_TITLE"),
                                      wxOK | wxCANCEL | wxICON_QUESTION, this);
    // Anything but OK, such as Cancel or closing the box, removes nothing.
    if (answer != wxOK) return;
    // Pruned with a count of 0, both for the log files and for the capture files.
    PruneLogFiles(0);
    PruneCaptureFiles(0);
}

void spSettingsWindow::OnUpdateStartLog(wxUpdateUIEvent& event) {
    event.Enable(!m_logging);
}

void spSettingsWindow::OnUpdateStopLog(wxUpdateUIEvent& event) {
    event.Enable(m_logging);
}

void spSettingsWindow::OnUpdateLogFileButtons(wxUpdateUIEvent& event) {
    // Enabled only when a log directory is named and exists on disk.
    event.Enable(!g_log_directory.empty() && wxDirExists(wxString::FromUTF8(g_log_directory)));
}

// Follows whether there is anything to remove, before and after a removal.
void spSettingsWindow::OnUpdateRemoveLogs(wxUpdateUIEvent& event) {
    event.Enable(HasLogOrCaptureFiles());
}

void spSettingsWindow::OnUpdateOk(wxUpdateUIEvent& event) {
    // OK stays disabled while any call is active, so nothing is applied during a call.
    event.Enable(GetVoipHandler().GetActiveCallCount() == 0);
}

void spSettingsWindow::OnBandwidthSelected(wxCommandEvent& event) {
    // The chosen radio item's index, which is the same index BindValues selected from the stored
    // bandwidth.
    m_bandwidth_radio_value = event.GetInt();
}

void spSettingsWindow::OnLanguageSelected(wxCommandEvent&) {
    // The apply reads the radio box itself.
}
