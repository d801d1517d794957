#pragma once

#include <wx/string.h>

#include "settings/setting_def.h"

class wxConfigBase;

// Per-user settings addressed by id. A value missing for the user falls back
// to the machine-wide one, then to the value under "/.default", then to the
// schema's default. Misuse (an uninitialised store, an id outside the schema,
// the wrong type for the id) is silent: nothing is written and reads give
// 0, false or "".
class spSettings {
  public:
    // Checks the schema and, when some row's id differs from its position,
    // re-orders the caller's table in place so that row k holds id k. The
    // table must outlive the store. False leaves the store uninitialised.
    bool Init(spSettingDef* table);
    void Reset();

    // Stored numbers outside the 32-bit range read as its nearest end.
    void GetInt(int id, long& out) const;
    void GetBool(int id, bool& out) const;
    // Only a value stored for the user or machine is trimmed; defaults are
    // handed over as they are.
    void GetString(int id, wxString& out, bool trim) const;

    void SetInt(int id, long value);
    void SetBool(int id, bool value);
    void SetString(int id, const wxString& text, bool trim);

    // The "/.default" value, else the schema's default.
    void GetDefaultInt(int id, long& out) const;
    void GetDefaultBool(int id, bool& out) const;
    void GetDefaultString(int id, wxString& out) const;

    bool IsInitialised() const { return m_initialised; }

  private:
    const spSettingDef* Row(int id, spSettingType type) const;

    bool m_initialised = false;
    spSettingDef* m_table = nullptr;
    int m_count = 0;
};

extern spSettings g_settings;
