/*
 * Draws the call-history rows straight onto the scrolled panel rather than making a window per
 * cell. The object hangs on the panel as its client object. It adds to the header grid one row of
 * spacers, one per column and tall enough for all rows, so the sizer reserves the scroll area and
 * fixes each column's x. Painting maps the update region to row numbers, fetches records from the
 * highest number down, ellipsizes their texts into a row cache ordered by row and draws them.
 */
#include "history/history_rows.h"

#include <wx/control.h>
#include <wx/dcclient.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>

#include <algorithm>

#include "core/country_names.h"
#include "core/display_time.h"
#include "dialling/call_text.h"
#include "records/call_date.h"
#include "records/cdr_list_handler.h"

namespace {

// Rows above and below the view whose texts are kept for the next scroll.
constexpr int kRowsKeptAround = 100;

// The record's date in the interface language; a date that does not read
// is shown as the file holds it.
wxString ShownTime(const spCDR& record) {
    const auto when = ParseRecordDate(record.time, record.year);
    return when ? FormatDayAndClock(*when) : record.time;
}

// The width in pixels sizes the column's spacer and bounds the ellipsized text.
struct Column {
    int width;
    wxString (*text)(const spCDR&);
};

const Column kColumnTable[spHistoryRows::kColumns] = {
    {60, [](const spCDR& record) { return record.number; }},
    {120, ShownTime},
    {150, [](const spCDR& record) { return LocalCountryName(record.location); }},
    {160, [](const spCDR& record) { return FormatCalledNumber(record.tel_number); }},
    {100, [](const spCDR& record) { return record.amount; }},
    {100, [](const spCDR& record) { return record.duration; }},
};

}  // namespace

void spHistoryRows::Attach(wxScrolledWindow* panel, wxFlexGridSizer* grid, int count,
                           const wxFont& font, const wxColour& colour) {
    // The panel owns its client object and deletes it with itself, so the object lives as long as
    // the panel its paint handler is bound to.
    panel->SetClientObject(new spHistoryRows(panel, grid, count, font, colour));
}

const spHistoryRows* spHistoryRows::Of(const wxWindow& panel) {
    return dynamic_cast<const spHistoryRows*>(panel.GetClientObject());
}

spHistoryRows::spHistoryRows(wxScrolledWindow* panel, wxFlexGridSizer* grid, int count,
                             const wxFont& font, const wxColour& colour)
    : m_panel(panel), m_grid(grid), m_count(count), m_font(font), m_colour(colour) {
    // The grid's first item is the reference point: its window moves with every scroll, while its
    // sizer position stays as last laid out.
    m_anchor = grid->GetItemCount() > 0 ? grid->GetItem(std::size_t{0}) : nullptr;
    if (count > 0 && m_anchor != nullptr && m_anchor->IsWindow()) {
        // For example, 3 rows with a vertical gap of 5 take 3 * kRowHeight + 10 pixels.
        const int height = count * kRowHeight + (count - 1) * grid->GetVGap();
        // A grid without a fixed row count counts its rows from its items.
        if (grid->GetRows() > 0) grid->SetRows(grid->GetRows() + 1);
        for (int column = 0; column < kColumns; ++column)
            m_spacers[column] = grid->Add(kColumnTable[column].width, height);
    } else {
        // Without rows, or without a window to measure from, no spacers are added and painting
        // draws nothing.
        m_count = 0;
    }
    panel->Bind(wxEVT_PAINT, [this](wxPaintEvent& event) { OnPaint(event); });
}

int spHistoryRows::RowPitch() const {
    return kRowHeight + m_grid->GetVGap();
}

// For example, with the anchor laid out at y=10, the spacers at y=40 and the panel scrolled down
// by 100 so that the label sits at -90, row 0 starts at -60.
int spHistoryRows::RowsTop() const {
    // The sizer placed the spacers in the frame of the panel's last layout;
    // the header label has been moved with every scroll since.
    return m_anchor->GetWindow()->GetPosition().y +
           (m_spacers[0]->GetPosition().y - m_anchor->GetPosition().y);
}

wxRect spHistoryRows::GetCellRect(int row, int column) const {
    // The row is not checked; any row's rect follows from the pitch.
    if (m_count == 0 || column < 0 || column >= kColumns) return {};
    const int x = m_anchor->GetWindow()->GetPosition().x +
                  (m_spacers[column]->GetPosition().x - m_anchor->GetPosition().x);
    return {x, RowsTop() + row * RowPitch(), kColumnTable[column].width, kRowHeight};
}

wxString spHistoryRows::GetText(int row, int column) const {
    if (row < 0 || row >= m_count || column < 0 || column >= kColumns) return {};
    // Row 0 shows record number m_count, and the last row shows record 1.
    const spCDR* record = GetCDRListHandler().GetCDRByNumber(m_count - row);
    return record != nullptr ? kColumnTable[column].text(*record) : wxString();
}

void spHistoryRows::OnPaint(wxPaintEvent&) {
    // The paint DC is created before any early return, since a paint handler must create one for
    // the paint event to be handled.
    wxPaintDC dc(m_panel);
    if (m_count == 0) return;
    // The rows that the area asked for crosses, within the panel.
    const int top = RowsTop();
    const int pitch = RowPitch();
    const wxRect asked = m_panel->GetUpdateRegion().GetBox().Intersect(
        wxRect(wxPoint(0, 0), m_panel->GetClientSize()));
    if (asked.IsEmpty() || asked.GetBottom() < top) return;
    // With top -60, a pitch of 20 and a request from 0 to 199, rows 3 to 12 are drawn, with the
    // last clamped to m_count - 1.
    const int first = std::max(0, (asked.y - top) / pitch);
    const int last = std::min(m_count - 1, (asked.GetBottom() - top) / pitch);
    if (first > last) return;
    // The font is set before the loop because Ellipsize measures with the DC's font.
    dc.SetFont(m_font.IsOk() ? m_font : m_panel->GetFont());
    dc.SetTextForeground(m_colour.IsOk() ? m_colour : m_panel->GetForegroundColour());
    for (int row = first; row <= last; ++row) {
        const spCDR* record = GetCDRListHandler().GetCDRByNumber(m_count - row);
        auto [at, added] = m_shown.try_emplace(row);
        ShownRow& shown = at->second;
        // A cached row is remeasured when it is new, or when a different record now sits at its
        // number.
        if (added || shown.record != record) {
            shown.record = record;
            for (int column = 0; column < kColumns; ++column)
                shown.cells[column] = wxControl::Ellipsize(
                    GetText(row, column), dc, wxELLIPSIZE_END, kColumnTable[column].width);
        }
        for (int column = 0; column < kColumns; ++column)
            dc.DrawLabel(shown.cells[column], GetCellRect(row, column),
                         wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);
    }
    m_drawn = {first, last};
    ForgetRowsOutOfReach(top, pitch);
}

void spHistoryRows::ForgetRowsOutOfReach(int top, int pitch) {
    // Same example with a client height of 200: the first row in view is 3 and the last is (200 +
    // 60) / 20 = 13, so cached rows below -97 and above 113 are dropped.
    const int first_in_view = -top / pitch;
    const int last_in_view = (m_panel->GetClientSize().y - top) / pitch;
    m_shown.erase(m_shown.begin(), m_shown.lower_bound(first_in_view - kRowsKeptAround));
    m_shown.erase(m_shown.upper_bound(last_in_view + kRowsKeptAround), m_shown.end());
}
