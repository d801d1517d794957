#include "sound/mixer_control.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "sound/sound_events.h"

namespace {

struct KindInfo {
    spMixerLine line;
    spMixerControlType type;
};

KindInfo InfoOf(int kind) {
    switch (kind) {
        case 1:
            return {spMixerLine::kMicrophone, spMixerControlType::kVolume};
        case 2:
            return {spMixerLine::kWaveOut, spMixerControlType::kVolume};
        case 3:
            return {spMixerLine::kRecordMaster, spMixerControlType::kVolume};
        case 4:
            return {spMixerLine::kPlaybackMaster, spMixerControlType::kVolume};
        case 5:
            return {spMixerLine::kMicrophone, spMixerControlType::kMute};
        case 6:
            return {spMixerLine::kWaveOut, spMixerControlType::kMute};
        case 7:
            return {spMixerLine::kRecordMaster, spMixerControlType::kMute};
        case 8:
            return {spMixerLine::kPlaybackMaster, spMixerControlType::kMute};
        default:
            return {spMixerLine::kRecordMaster, spMixerControlType::kMultiplexer};
    }
}

long RoundHalfUp(double value) {
    return static_cast<long>(std::floor(value + 0.5));
}

int NextControlId() {
    static std::atomic<int> next{1};
    return next++;
}

}  // namespace

spMixerControl::spMixerControl() : m_control_id(NextControlId()) {}

spMixerControl::~spMixerControl() {
    Close();
}

bool spMixerControl::Open(int kind, int device, wxEvtHandler* notify) {
    if (kind < 1 || kind > 9) return false;
    Close();
    m_notify = notify;
    m_kind = kind;
    m_device = device;
    std::function<void()> on_change;
    if (notify) {
        on_change = [notify, id = m_control_id] {
            auto* event = new wxThreadEvent(spEVT_MIXER_CHANGE);
            event->SetInt(id);
            wxQueueEvent(notify, event);
        };
    }
    const KindInfo info = InfoOf(kind);
    m_element = GetMixerBackend().Open(device, info.line, info.type, std::move(on_change));
    m_opened = m_element != nullptr;
    return m_opened;
}

bool spMixerControl::Reopen(int device) {
    if (device == m_device) return m_opened;
    return Open(m_kind, device, m_notify);
}

void spMixerControl::Close() {
    m_element.reset();
    m_opened = false;
}

int spMixerControl::GetValue() const {
    if (!m_element) return 0;
    if (m_kind == spMIXER_RECORD_MUX) return GetMuxValue();
    if (!IsVolumeKind()) return 0;
    std::vector<long> values;
    if (!m_element->Read(values) || values.empty()) return 0;
    const long v = values.size() == 2 ? std::max(values[0], values[1]) : values[0];
    const double span = static_cast<double>(m_element->GetMaximum()) - m_element->GetMinimum();
    if (span <= 0) return 0;
    return static_cast<int>(RoundHalfUp((v - m_element->GetMinimum()) * 100.0 / span));
}

void spMixerControl::SetValue(int value) {
    if (!m_element) return;
    if (m_kind == spMIXER_RECORD_MUX) return SetMuxValue(value);
    if (!IsVolumeKind()) return;
    std::vector<long> values;
    if (!m_element->Read(values) || values.empty()) return;
    const int percent = std::clamp(value, 0, 100);
    const long minimum = m_element->GetMinimum();
    const long maximum = m_element->GetMaximum();
    const long target =
        minimum + RoundHalfUp(static_cast<double>(maximum - minimum) * percent / 100);
    if (values.size() == 2) {
        // The louder channel takes the new value, the other keeps its ratio to it.
        const long left = values[0];
        const long right = values[1];
        const long loudest = std::max(left, right);
        const double f = loudest == 0 ? 0.0 : static_cast<double>(right - left) / loudest;
        if (left < right) {
            values = {RoundHalfUp((1 - f) * target), target};
        } else {
            values = {target, RoundHalfUp((1 + f) * target)};
        }
    } else {
        std::fill(values.begin(), values.end(), target);
    }
    m_element->Write(values);
}

bool spMixerControl::GetMute() const {
    if (!m_element || !IsMuteKind()) return false;
    std::vector<long> values;
    return m_element->Read(values) && !values.empty() && values[0] != 0;
}

void spMixerControl::SetMute(bool mute) {
    if (!m_element || !IsMuteKind()) return;
    m_element->Write({mute ? 1L : 0L});
}

wxString spMixerControl::GetSourceLineName() const {
    return m_element ? wxString::FromUTF8(m_element->GetLineName()) : wxString();
}

int spMixerControl::GetMuxValue() const {
    std::vector<long> values;
    if (!m_element->Read(values)) return 0;
    const auto set = std::find_if(values.begin(), values.end(), [](long v) { return v != 0; });
    return set == values.end() ? 0 : static_cast<int>(set - values.begin());
}

void spMixerControl::SetMuxValue(int index) {
    const int count = static_cast<int>(m_element->GetItemNames().size());
    if (index < 0 || index >= count) return;
    std::vector<long> values(count, 0);
    values[index] = 1;
    m_element->Write(values);
}

int spMixerControl::FindMuxItem(const spMixerControl& other) const {
    if (!m_element || m_kind != spMIXER_RECORD_MUX) return 0;
    const std::string name = other.GetSourceLineName().ToStdString(wxConvUTF8);
    if (name.empty()) return 0;
    const auto items = m_element->GetItemNames();
    const auto found = std::find(items.begin(), items.end(), name);
    return found == items.end() ? 0 : static_cast<int>(found - items.begin());
}

void spMixerControl::SelectMuxSource(const spMixerControl& other) {
    if (m_kind == spMIXER_RECORD_MUX) SetValue(FindMuxItem(other));
}

bool spMixerControl::IsMuxSourceSelected(const spMixerControl& other) const {
    return FindMuxItem(other) == GetValue();
}
