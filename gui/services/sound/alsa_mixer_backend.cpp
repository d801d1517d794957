#include "sound/alsa_mixer_backend.h"

#include <alsa/asoundlib.h>

#include <array>
#include <atomic>
#include <mutex>
#include <string>

#include "sound/mixer_watch.h"
#include "sound_libraries/quiet_sound_libraries.h"

namespace {

struct MixerCloser {
    void operator()(snd_mixer_t* mixer) const { snd_mixer_close(mixer); }
};
using MixerHandle = std::unique_ptr<snd_mixer_t, MixerCloser>;

MixerHandle OpenCard(int card) {
    snd_mixer_t* raw = nullptr;
    if (card < 0 || snd_mixer_open(&raw, 0) < 0) return nullptr;
    MixerHandle mixer(raw);
    const std::string name = "hw:" + std::to_string(card);
    if (snd_mixer_attach(raw, name.c_str()) < 0 ||
        snd_mixer_selem_register(raw, nullptr, nullptr) < 0 || snd_mixer_load(raw) < 0) {
        return nullptr;
    }
    return mixer;
}

bool IsRecordLine(spMixerLine line) {
    return line == spMixerLine::kRecordMaster || line == spMixerLine::kMicrophone;
}

// Simple-mixer element names that play each line, most usual first.
std::vector<std::string> NamesOf(spMixerLine line) {
    switch (line) {
        case spMixerLine::kRecordMaster:
            return {"Capture"};
        case spMixerLine::kMicrophone:
            return {"Mic", "Internal Mic", "Front Mic", "Rear Mic"};
        case spMixerLine::kPlaybackMaster:
            return {"Master", "Speaker", "Headphone"};
        case spMixerLine::kWaveOut:
            return {"PCM"};
    }
    return {};
}

bool Offers(snd_mixer_elem_t* elem, bool record, spMixerControlType type) {
    switch (type) {
        case spMixerControlType::kVolume:
            return record ? snd_mixer_selem_has_capture_volume(elem)
                          : snd_mixer_selem_has_playback_volume(elem);
        case spMixerControlType::kMute:
            return record ? snd_mixer_selem_has_capture_switch(elem)
                          : snd_mixer_selem_has_playback_switch(elem);
        case spMixerControlType::kMultiplexer:
            return snd_mixer_selem_is_enumerated(elem) && snd_mixer_selem_is_enum_capture(elem);
    }
    return false;
}

snd_mixer_elem_t* FindElement(snd_mixer_t* mixer, spMixerLine line, spMixerControlType type) {
    const bool record = IsRecordLine(line);
    if (type == spMixerControlType::kMultiplexer) {
        for (auto* e = snd_mixer_first_elem(mixer); e; e = snd_mixer_elem_next(e)) {
            if (snd_mixer_selem_is_active(e) && Offers(e, record, type)) return e;
        }
        return nullptr;
    }
    for (const auto& name : NamesOf(line)) {
        for (auto* e = snd_mixer_first_elem(mixer); e; e = snd_mixer_elem_next(e)) {
            if (snd_mixer_selem_is_active(e) && name == snd_mixer_selem_get_name(e) &&
                Offers(e, record, type)) {
                return e;
            }
        }
    }
    return nullptr;
}

constexpr std::array<snd_mixer_selem_channel_id_t, 2> kStereo = {SND_MIXER_SCHN_FRONT_LEFT,
                                                                 SND_MIXER_SCHN_FRONT_RIGHT};

// The mixer handle is not safe for use from two threads at once: the watch
// (which takes in outside changes) and the window's thread (which reads and
// writes the control) take turns under m_lock.
class AlsaElement : public spMixerElement, private spMixerWatch::Source {
  public:
    AlsaElement(MixerHandle mixer, snd_mixer_elem_t* elem, spMixerLine line,
                spMixerControlType type, std::function<void()> on_change)
        : m_mixer(std::move(mixer)),
          m_elem(elem),
          m_record(IsRecordLine(line)),
          m_type(type),
          m_on_change(std::move(on_change)) {
        if (m_record) {
            snd_mixer_selem_get_capture_volume_range(m_elem, &m_min, &m_max);
            m_mono = snd_mixer_selem_is_capture_mono(m_elem);
        } else {
            snd_mixer_selem_get_playback_volume_range(m_elem, &m_min, &m_max);
            m_mono = snd_mixer_selem_is_playback_mono(m_elem);
        }
        if (m_on_change) {
            snd_mixer_elem_set_callback_private(m_elem, this);
            snd_mixer_elem_set_callback(m_elem, &AlsaElement::OnElementEvent);
            Source& source = *this;
            m_watch = std::make_unique<spMixerWatch>(source, m_lock, [this] {
                if (m_changed.exchange(false)) m_on_change();
            });
        }
    }

    ~AlsaElement() override { m_watch.reset(); }

    std::string GetLineName() const override {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_elem ? snd_mixer_selem_get_name(m_elem) : std::string();
    }
    int GetChannels() const override { return m_mono ? 1 : 2; }
    long GetMinimum() const override { return m_min; }
    long GetMaximum() const override { return m_max; }

    std::vector<std::string> GetItemNames() const override {
        std::lock_guard<std::mutex> hold(m_lock);
        std::vector<std::string> names;
        if (m_elem == nullptr) return names;
        const int count = snd_mixer_selem_get_enum_items(m_elem);
        for (int i = 0; i < count; ++i) {
            char name[128] = {};
            if (snd_mixer_selem_get_enum_item_name(m_elem, i, sizeof name - 1, name) < 0) break;
            names.emplace_back(name);
        }
        return names;
    }

    bool Read(std::vector<long>& values) const override {
        std::lock_guard<std::mutex> hold(m_lock);
        values.clear();
        if (m_elem == nullptr) return false;
        switch (m_type) {
            case spMixerControlType::kVolume:
                for (int c = 0; c < GetChannels(); ++c) {
                    long v = 0;
                    const int rc =
                        m_record ? snd_mixer_selem_get_capture_volume(m_elem, kStereo[c], &v)
                                 : snd_mixer_selem_get_playback_volume(m_elem, kStereo[c], &v);
                    if (rc < 0) return false;
                    values.push_back(v);
                }
                return true;
            case spMixerControlType::kMute: {
                int on = 1;
                const int rc = m_record
                                   ? snd_mixer_selem_get_capture_switch(m_elem, kStereo[0], &on)
                                   : snd_mixer_selem_get_playback_switch(m_elem, kStereo[0], &on);
                if (rc < 0) return false;
                values.push_back(on ? 0 : 1);
                return true;
            }
            case spMixerControlType::kMultiplexer: {
                unsigned int selected = 0;
                if (snd_mixer_selem_get_enum_item(m_elem, kStereo[0], &selected) < 0) return false;
                const int count = snd_mixer_selem_get_enum_items(m_elem);
                for (int i = 0; i < count; ++i)
                    values.push_back(static_cast<unsigned>(i) == selected);
                return true;
            }
        }
        return false;
    }

    bool Write(const std::vector<long>& values) override {
        std::lock_guard<std::mutex> hold(m_lock);
        if (values.empty() || m_elem == nullptr) return false;
        switch (m_type) {
            case spMixerControlType::kVolume:
                if (values.size() == 1 || m_mono) {
                    return (m_record
                                ? snd_mixer_selem_set_capture_volume_all(m_elem, values[0])
                                : snd_mixer_selem_set_playback_volume_all(m_elem, values[0])) >= 0;
                }
                for (size_t c = 0; c < kStereo.size(); ++c) {
                    const int rc =
                        m_record
                            ? snd_mixer_selem_set_capture_volume(m_elem, kStereo[c], values[c])
                            : snd_mixer_selem_set_playback_volume(m_elem, kStereo[c], values[c]);
                    if (rc < 0) return false;
                }
                return true;
            case spMixerControlType::kMute: {
                const int on = values[0] ? 0 : 1;
                return (m_record ? snd_mixer_selem_set_capture_switch_all(m_elem, on)
                                 : snd_mixer_selem_set_playback_switch_all(m_elem, on)) >= 0;
            }
            case spMixerControlType::kMultiplexer:
                for (size_t i = 0; i < values.size(); ++i) {
                    if (values[i]) {
                        return snd_mixer_selem_set_enum_item(m_elem, kStereo[0],
                                                             static_cast<unsigned>(i)) >= 0;
                    }
                }
                return false;
        }
        return false;
    }

  private:
    // Runs inside Handle, with m_lock held. A removed element (its card
    // unplugged) is freed by ALSA after this call: it is never touched again.
    static int OnElementEvent(snd_mixer_elem_t* elem, unsigned int mask) {
        auto* self = static_cast<AlsaElement*>(snd_mixer_elem_get_callback_private(elem));
        if (self == nullptr) return 0;
        if (mask == SND_CTL_EVENT_MASK_REMOVE) {
            self->m_elem = nullptr;
            self->m_changed = true;
        } else if (mask & SND_CTL_EVENT_MASK_VALUE) {
            self->m_changed = true;
        }
        return 0;
    }

    bool Descriptors(std::vector<pollfd>& fds) override {
        const int count = snd_mixer_poll_descriptors_count(m_mixer.get());
        if (count <= 0) return false;
        fds.resize(static_cast<std::size_t>(count));
        return snd_mixer_poll_descriptors(m_mixer.get(), fds.data(), count) == count;
    }
    bool Events(std::vector<pollfd>& fds, unsigned short& revents) override {
        return snd_mixer_poll_descriptors_revents(m_mixer.get(), fds.data(),
                                                  static_cast<unsigned>(fds.size()), &revents) >= 0;
    }
    bool Handle() override { return snd_mixer_handle_events(m_mixer.get()) >= 0; }

    MixerHandle m_mixer;
    snd_mixer_elem_t* m_elem;
    bool m_record;
    spMixerControlType m_type;
    std::function<void()> m_on_change;
    long m_min = 0;
    long m_max = 0;
    bool m_mono = true;
    mutable std::mutex m_lock;
    std::atomic<bool> m_changed{false};
    // Last: it stops before the handle it watches goes.
    std::unique_ptr<spMixerWatch> m_watch;
};

class AlsaMixerBackend : public spMixerBackend {
  public:
    std::unique_ptr<spMixerElement> Open(int mixer_id, spMixerLine line, spMixerControlType type,
                                         std::function<void()> on_change) override {
        MixerHandle mixer = OpenCard(mixer_id);
        if (!mixer) return nullptr;
        snd_mixer_elem_t* elem = FindElement(mixer.get(), line, type);
        if (!elem) return nullptr;
        return std::make_unique<AlsaElement>(std::move(mixer), elem, line, type,
                                             std::move(on_change));
    }

    // The first card with a mixer serves both directions.
    int GetDefaultMixerId(spMixerDirection) override {
        int card = -1;
        while (snd_card_next(&card) == 0 && card >= 0) {
            if (OpenCard(card)) return card;
        }
        return -1;
    }
};

}  // namespace

std::unique_ptr<spMixerBackend> MakeAlsaMixerBackend() {
    QuietSoundLibraries();
    return std::make_unique<AlsaMixerBackend>();
}
