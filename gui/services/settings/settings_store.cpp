#include "settings/settings_store.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#include <wx/confbase.h>

#include "settings/settings_config.h"

spSettings g_settings;

namespace {

const wxString kDefaultBranch = "/.default";

bool IsValidRow(const spSettingDef& row, int count, const std::vector<bool>& seen) {
    if (row.id < 0 || row.id >= count || seen[row.id]) {
        return false;
    }
    if (row.key == nullptr || row.key[0] == '\0') {
        return false;
    }
    switch (row.type) {
        case SETTING_INT:
        case SETTING_BOOL:
            return true;
        case SETTING_STRING:
            return row.default_text != nullptr &&
                   std::strlen(row.default_text) <= kMaxSettingDefaultTextLength;
    }
    return false;
}

wxString StripBlanks(const wxString& text) {
    static const wxString kBlanks = " \t\r\n";
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == wxString::npos) {
        return wxString();
    }
    const size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

// The process-wide configuration; only valid while SettingsLock() is held.
wxConfigBase* LockedConfig() {
    return wxConfigBase::Get(false);
}

// Writes reach the file at once, so a crash loses nothing that was set.
// A save that failed is told once the lock is free.
template <typename Value>
void WriteLocked(const char* key, const Value& value) {
    {
        std::lock_guard<std::mutex> guard(SettingsLock());
        if (wxConfigBase* config = LockedConfig()) {
            config->Write(key, value);
            config->Flush();
        }
    }
    DeliverSettingsSaveFailure();
}

template <typename Value>
bool ReadLocked(const wxString& key, Value* out) {
    std::lock_guard<std::mutex> guard(SettingsLock());
    wxConfigBase* config = LockedConfig();
    return config != nullptr && config->Read(key, out);
}

// Numbers are 32-bit in the schema; a hand-edited or damaged file may hold
// any 64-bit value, which callers would otherwise carry into arithmetic
// that overflows.
bool ReadNumberLocked(const wxString& key, long* out) {
    if (!ReadLocked(key, out)) return false;
    *out = std::clamp<long>(*out, std::numeric_limits<std::int32_t>::min(),
                            std::numeric_limits<std::int32_t>::max());
    return true;
}

}  // namespace

bool spSettings::Init(spSettingDef* table) {
    if (!IsSettingsConfigReady() || m_initialised || table == nullptr) {
        return false;
    }
    int count = 0;
    while (table[count].id != -1) {
        ++count;
    }
    std::vector<bool> seen(count, false);
    bool in_order = true;
    for (int k = 0; k < count; ++k) {
        if (!IsValidRow(table[k], count, seen)) {
            return false;
        }
        seen[table[k].id] = true;
        in_order = in_order && table[k].id == k;
    }
    if (!in_order) {
        std::sort(table, table + count,
                  [](const spSettingDef& a, const spSettingDef& b) { return a.id < b.id; });
    }
    m_table = table;
    m_count = count;
    m_initialised = true;
    return true;
}

void spSettings::Reset() {
    m_initialised = false;
    m_table = nullptr;
    m_count = 0;
}

const spSettingDef* spSettings::Row(int id, spSettingType type) const {
    if (!m_initialised || id < 0 || id >= m_count || m_table[id].type != type) {
        return nullptr;
    }
    return &m_table[id];
}

void spSettings::GetInt(int id, long& out) const {
    out = 0;
    const spSettingDef* row = Row(id, SETTING_INT);
    if (row != nullptr && !ReadNumberLocked(row->key, &out)) {
        GetDefaultInt(id, out);
    }
}

void spSettings::GetBool(int id, bool& out) const {
    out = false;
    const spSettingDef* row = Row(id, SETTING_BOOL);
    if (row != nullptr && !ReadLocked(row->key, &out)) {
        GetDefaultBool(id, out);
    }
}

void spSettings::GetString(int id, wxString& out, bool trim) const {
    out.clear();
    const spSettingDef* row = Row(id, SETTING_STRING);
    if (row == nullptr) {
        return;
    }
    if (!ReadLocked(row->key, &out)) {
        GetDefaultString(id, out);
    } else if (trim) {
        out = StripBlanks(out);
    }
}

void spSettings::GetDefaultInt(int id, long& out) const {
    out = 0;
    if (const spSettingDef* row = Row(id, SETTING_INT)) {
        if (!ReadNumberLocked(kDefaultBranch + row->key, &out)) {
            out = row->default_number;
        }
    }
}

void spSettings::GetDefaultBool(int id, bool& out) const {
    out = false;
    if (const spSettingDef* row = Row(id, SETTING_BOOL)) {
        if (!ReadLocked(kDefaultBranch + row->key, &out)) {
            out = row->default_number != 0;
        }
    }
}

void spSettings::GetDefaultString(int id, wxString& out) const {
    out.clear();
    if (const spSettingDef* row = Row(id, SETTING_STRING)) {
        if (!ReadLocked(kDefaultBranch + row->key, &out)) {
            out = wxString::FromUTF8(row->default_text);
        }
    }
}

void spSettings::SetInt(int id, long value) {
    if (const spSettingDef* row = Row(id, SETTING_INT)) {
        WriteLocked(row->key, value);
    }
}

void spSettings::SetBool(int id, bool value) {
    if (const spSettingDef* row = Row(id, SETTING_BOOL)) {
        WriteLocked(row->key, value);
    }
}

void spSettings::SetString(int id, const wxString& text, bool trim) {
    if (const spSettingDef* row = Row(id, SETTING_STRING)) {
        WriteLocked(row->key, trim ? StripBlanks(text) : text);
    }
}
