#pragma once

#include <cstdint>
#include <optional>

#include <wx/string.h>

// Labels and stored entries of the recent-number list of the number input.
// Two kinds: dialled numbers (the dial string as label) and recent calls
// (a label that carries the call's time, length, place and cost).

struct spRecentEntry {
    wxString label;
    wxString country_code;
    wxString number;
};

// "when" of a recent call: the day part of the service's date and the
// call's start ("05 Mar 2011 19:29 GMT"), or "" without a date.
wxString RecentCallWhen(const wxString& date, std::int64_t duration_seconds);

// The label of a recent call: the long form when the date has a time, else
// the short form.
wxString RecentCallLabel(const wxString& number, const wxString& location,
                         const wxString& country_code, const wxString& duration_text,
                         const wxString& date, const wxString& cost, std::int64_t duration_seconds);

// The label of a dialled number: the dial string, then the contact name
// after "  |  " when there is one.
wxString DialledNumberLabel(const wxString& dial_string, const wxString& contact_name);

// The country code and number a dial string stands for: "+44 2071234567"
// gives 44 and 2071234567; any other form no code and its digits.
spRecentEntry DialledNumberEntry(const wxString& dial_string, const wxString& contact_name);

// The text stored in a settings slot for an item.
wxString StoredRecentEntry(const spRecentEntry& entry, bool recent_calls);

// An item from a settings slot; none for an entry that does not parse.
std::optional<spRecentEntry> ParseRecentEntry(const wxString& stored, bool recent_calls);

// The combo text up to the first "|", blanks trimmed.
wxString NumberOfLabel(const wxString& label);
