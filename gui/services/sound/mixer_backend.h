#pragma once
// The sound hardware's mixer as spMixerControl sees it: lines of a mixer
// device, each offering volume, mute and source-selection controls. The ALSA
// simple mixer stands behind it; tests install a backend of their own.
#include <functional>
#include <memory>
#include <string>
#include <vector>

enum class spMixerDirection { kPlayback, kRecord };

enum class spMixerLine {
    kRecordMaster,    // the recording destination itself
    kMicrophone,      // the microphone source of the recording destination
    kPlaybackMaster,  // the speakers destination itself
    kWaveOut,         // the wave-out source of the speakers destination
};

enum class spMixerControlType { kVolume, kMute, kMultiplexer };

// One control of one line, open until destroyed.
class spMixerElement {
  public:
    virtual ~spMixerElement() = default;
    virtual std::string GetLineName() const = 0;
    // Number of values a volume read or write carries (1 for a uniform control).
    virtual int GetChannels() const = 0;
    virtual long GetMinimum() const = 0;
    virtual long GetMaximum() const = 0;
    // Names of a multiplexer's items, in item order.
    virtual std::vector<std::string> GetItemNames() const = 0;
    // Volume: one value a channel. Mute: one value, 1 when muted.
    // Multiplexer: one value an item, 1 for the selected one.
    virtual bool Read(std::vector<long>& values) const = 0;
    virtual bool Write(const std::vector<long>& values) = 0;
};

class spMixerBackend {
  public:
    virtual ~spMixerBackend() = default;
    // The control of the given type on the line of a mixer device, or null.
    // on_change may run on any thread, until the element is destroyed, when
    // something outside the program changes the control.
    virtual std::unique_ptr<spMixerElement> Open(int mixer_id, spMixerLine line,
                                                 spMixerControlType type,
                                                 std::function<void()> on_change) = 0;
    // Mixer of the default device of a direction, -1 when there is none.
    virtual int GetDefaultMixerId(spMixerDirection direction) = 0;
};

// The process's backend: the ALSA one unless another was installed.
spMixerBackend& GetMixerBackend();
// Installs a backend (tests); null restores the ALSA one.
void SetMixerBackend(std::unique_ptr<spMixerBackend> backend);
