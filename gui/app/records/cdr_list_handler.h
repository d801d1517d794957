#pragma once

#include <ctime>
#include <map>
#include <memory>
#include <optional>

#include <sigc++/sigc++.h>
#include <wx/event.h>
#include <wx/string.h>

#include "records/cdr.h"
#include "records/cdr_file_writer.h"

class wxWindow;

// The logged-in account's list of finished calls, kept in "cdr_list.xml" in
// a folder of its own under the program's data folder: loaded at login,
// written again as each call's record is added (so a program killed later
// keeps it), and saved at logout and at quit; records older than
// /Settings/DaysToKeep left out when read and when written. GUI thread only;
// the file is written on the writer's thread.
class spCDRListHandler : public wxEvtHandler, public sigc::trackable {
  public:
    spCDRListHandler() = default;
    ~spCDRListHandler() override = default;

    // Connects the login, logout and quit slots of the hub.
    bool ConnectSignals(wxWindow* owner);

    void OnLoggedIn();
    void OnLoggedOut();
    bool OnQuit(bool force);

    // The login step with the account named: builds the path (none for an
    // account name that cannot name a folder) and loads the list.
    void LoginAs(const wxString& account);

    // Appends a record for a call the service reported (date is the
    // service's date text) and, while logged in, has the file written with
    // it without waiting for the disk.
    void AddCDR(const wxString& date, const wxString& location, const wxString& number,
                const wxString& amount, const wxString& duration);

    int GetCount() const { return static_cast<int>(m_records.size()); }
    // Keys 1 ... GetCount(), 1 the oldest; none outside.
    const spCDR* GetCDRByNumber(int key) const;
    const wxString& GetFilePath() const { return m_file_path; }

    void load_local_list();
    // Writes the file and returns once it is written.
    void save_local_list();

    // The time and year fields of a service date, in local time; a date
    // that cannot be read gives those of now.
    static spCDR FormatCallDate(const wxString& date, std::time_t now);
    static bool IsWithinDaysToKeep(const wxString& time, const wxString& year);

  private:
    // A record, never changed once the list holds it (the writer's thread
    // reads it), and the point in time of its date, read once when the
    // record joins the list (none when its fields form no date): each added
    // call writes the whole list, and reading every date again took longer
    // than the write itself.
    struct Kept {
        std::shared_ptr<const spCDR> record;
        std::optional<std::time_t> date;
    };

    void Clear();
    // Gives the record the next key and keeps it with its date.
    void Append(spCDR record, std::optional<std::time_t> date);
    // Hands the records the file is to hold now to the writer.
    void QueueSave();

    wxWindow* m_owner = nullptr;
    wxString m_file_path;
    std::map<int, Kept> m_records;
    bool m_loaded = false;
    // Set when an unreadable file could not be moved aside: it is then never
    // replaced, so whatever it still holds can be recovered by hand.
    bool m_keep_file = false;
    spCDRFileWriter m_writer;
};

// Removes the copies that writes of the records files cut short left beside
// them (paths/locked_save.h), for every account with a folder in the data
// folder; how many it removed. Copies that earlier versions named
// "cdr_list.xml.XXXXXX" stay: by their name alone they cannot be told from
// a user's own files.
int RemoveLeftoverRecordsSaves();

// The one list, created on first use.
spCDRListHandler& GetCDRListHandler();
// Destroys it at shut-down, after the engine has stopped.
void DeleteCDRListHandler();
