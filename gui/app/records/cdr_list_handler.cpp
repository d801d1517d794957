#include "records/cdr_list_handler.h"

#include <memory>
#include <utility>
#include <vector>

#include <wx/filename.h>

#include "brand/global_settings.h"
#include "core/gui_signals.h"
#include "core/settings_access.h"
#include "core/voip_handler.h"
#include "paths/locked_save.h"
#include "paths/private_directory.h"
#include "records/call_date.h"
#include "records/cdr_file.h"
#include "records/records_path.h"
#include "trace/trace_log.h"

namespace {
std::unique_ptr<spCDRListHandler> g_cdr_list_handler;

const char* Text(const wxString& text) {
    static std::string buffer;
    buffer = text.utf8_string();
    return buffer.c_str();
}
}  // namespace

bool spCDRListHandler::ConnectSignals(wxWindow* owner) {
    m_owner = owner;
    spGuiSignals& hub = GetGuiSignals();
    hub.m_sig_logged_in.connect(sigc::mem_fun(*this, &spCDRListHandler::OnLoggedIn));
    hub.m_sig_logged_out.connect(sigc::mem_fun(*this, &spCDRListHandler::OnLoggedOut));
    hub.m_sig_quit.connect(sigc::mem_fun(*this, &spCDRListHandler::OnQuit));
    return true;
}

void spCDRListHandler::OnLoggedIn() {
    const spVoipHandler& voip = GetVoipHandler();
    LoginAs(voip.GetUserName().empty() ? voip.GetAccountNumber() : voip.GetUserName());
}

void spCDRListHandler::LoginAs(const wxString& account) {
    m_file_path.clear();
    m_keep_file = false;
    if (IsSafeAccountName(account)) {
        m_file_path = FillRecordsPath(SettingText(SID_CDR_LIST_FILE),
                                      GetGlobalSettings()->m_data_directory, account);
    } else {
        trace_print(g_trace_log, TRACE_GUI, TRACE_LEVEL_ESSENTIAL,
                    "spCDRListHandler::OnLoggedIn, account name \"%s\" cannot name a folder",
                    Text(account));
    }
    m_loaded = true;
    load_local_list();
}

void spCDRListHandler::OnLoggedOut() {
    if (m_loaded) save_local_list();
    m_file_path.clear();
    Clear();
    m_loaded = false;
    m_keep_file = false;
}

bool spCDRListHandler::OnQuit(bool /*force*/) {
    if (m_loaded) save_local_list();
    return true;
}

const spCDR* spCDRListHandler::GetCDRByNumber(int key) const {
    const auto it = m_records.find(key);
    return it == m_records.end() ? nullptr : it->second.record.get();
}

void spCDRListHandler::Clear() {
    m_records.clear();
}

void spCDRListHandler::Append(spCDR record, std::optional<std::time_t> date) {
    const int key = GetCount() + 1;
    record.number = wxString::Format("%d", key);
    m_records[key] = Kept{std::make_shared<const spCDR>(std::move(record)), date};
}

void spCDRListHandler::load_local_list() {
    if (m_file_path.empty()) return;
    Clear();
    std::vector<spCDR> stored;
    switch (ReadCDRFile(m_file_path, stored)) {
        case spCDRReadResult::kMissing: {
            trace_print(g_trace_log, TRACE_GUI, TRACE_LEVEL_ESSENTIAL,
                        "spCDRHandler::load_local_list, file doesn't exist: \"%s\"",
                        Text(m_file_path));
            CreatePrivateDirectories(wxFileName(m_file_path).GetPath().utf8_string());
            save_local_list();
            return;
        }
        case spCDRReadResult::kUnreadable: {
            trace_print(g_trace_log, TRACE_GUI, TRACE_LEVEL_ESSENTIAL,
                        "spCDRListHandler::load_local_list, failed to load XML file \"%s\"",
                        Text(m_file_path));
            const wxString aside = SetFileAside(m_file_path);
            if (aside.empty()) {
                m_keep_file = true;
            } else {
                trace_print(g_trace_log, TRACE_GUI, TRACE_LEVEL_ESSENTIAL,
                            "spCDRListHandler::load_local_list, unreadable file kept as \"%s\"",
                            Text(aside));
            }
            return;
        }
        case spCDRReadResult::kRead:
            break;
    }
    const long days = SettingInt(SID_DAYS_TO_KEEP);
    const std::time_t now = std::time(nullptr);
    for (spCDR& record : stored) {
        const auto date = ParseRecordDate(record.time, record.year);
        if (::IsWithinDaysToKeep(date, days, now)) Append(std::move(record), date);
    }
}

void spCDRListHandler::save_local_list() {
    QueueSave();
    m_writer.Wait();
}

void spCDRListHandler::QueueSave() {
    trace_print(g_trace_log, TRACE_GUI, TRACE_LEVEL_DETAIL,
                "spContactListHandler::save_local_list");
    if (m_file_path.empty() || m_keep_file) return;
    const long days = SettingInt(SID_DAYS_TO_KEEP);
    const std::time_t now = std::time(nullptr);
    spCDRSnapshot kept;
    kept.reserve(m_records.size());
    for (const auto& [key, entry] : m_records) {
        if (::IsWithinDaysToKeep(entry.date, days, now)) kept.push_back(entry.record);
    }
    m_writer.Replace(m_file_path.utf8_string(), std::move(kept));
}

void spCDRListHandler::AddCDR(const wxString& date, const wxString& location,
                              const wxString& number, const wxString& amount,
                              const wxString& duration) {
    spCDR record = FormatCallDate(date, std::time(nullptr));
    record.location = location;
    record.tel_number = number;
    record.amount = amount;
    record.duration = duration;
    const auto when = ParseRecordDate(record.time, record.year);
    Append(std::move(record), when);
    QueueSave();
}

spCDR spCDRListHandler::FormatCallDate(const wxString& date, std::time_t now) {
    const spRecordDate fields = FormatRecordDate(ParseServiceDate(date).value_or(now));
    spCDR record;
    record.time = fields.time;
    record.year = fields.year;
    return record;
}

bool spCDRListHandler::IsWithinDaysToKeep(const wxString& time, const wxString& year) {
    return ::IsWithinDaysToKeep(time, year, SettingInt(SID_DAYS_TO_KEEP), std::time(nullptr));
}

int RemoveLeftoverRecordsSaves() {
    int removed = 0;
    for (const std::string& path :
         AccountRecordsPaths(SettingText(SID_CDR_LIST_FILE), GetGlobalSettings()->m_data_directory))
        removed += RemoveLeftoverSaves(path);
    return removed;
}

spCDRListHandler& GetCDRListHandler() {
    if (!g_cdr_list_handler) g_cdr_list_handler = std::make_unique<spCDRListHandler>();
    return *g_cdr_list_handler;
}

void DeleteCDRListHandler() {
    g_cdr_list_handler.reset();
}
