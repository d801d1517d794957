#pragma once

#include <wx/string.h>

#include "brand/xrc_string_map.h"

// Every text the program shows, by string id (such as
// "ID_STR_CALL_STATUS_RINGING"), read from files of the brand file's
// key/value format and translated through the message catalogues.
class spStringResource {
  public:
    // Reads the first file; false when it cannot be read. The second and
    // third, when named, are read into the same map (a repeated id replaces
    // the earlier text); their failures are ignored.
    bool Load(const wxString& first_file, const wxString& second_file = wxString(),
              const wxString& third_file = wxString());
    // The text of an id; one shared empty text when the id is missing.
    const wxString& Get(const wxString& id) const;
    // The text of an id as its file writes it, before translation.
    const wxString& GetUntranslated(const wxString& id) const;
    // Adds or replaces one text (the same before and after translation).
    void Set(const wxString& id, const wxString& text) {
        m_texts[id] = text;
        m_untranslated[id] = text;
    }

  private:
    spStringMap m_texts;
    spStringMap m_untranslated;
};

// The one string resource, created empty on first use.
spStringResource& GetStringResource();
void DeleteStringResource();
