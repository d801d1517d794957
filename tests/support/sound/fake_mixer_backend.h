#pragma once
// An in-memory mixer: tests declare the controls that exist, change them
// "from outside" (as another program would) and count what the program wrote.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "sound/mixer_backend.h"

struct FakeControl {
    std::string line_name = "Line";
    int channels = 1;
    long minimum = 0;
    long maximum = 65535;
    std::vector<std::string> items;
    std::vector<long> values{0};
    int writes = 0;
};

class FakeMixerBackend : public spMixerBackend {
  public:
    using Key = std::tuple<int, spMixerLine, spMixerControlType>;

    // Installs a fresh fake as the process's backend and returns it.
    static FakeMixerBackend& Install();

    void Add(int mixer_id, spMixerLine line, spMixerControlType type, FakeControl control);
    // A copy of the control's state.
    FakeControl Get(int mixer_id, spMixerLine line, spMixerControlType type);
    // Changes the values as another program would, and tells every watcher
    // from a thread of its own.
    void ChangeExternally(int mixer_id, spMixerLine line, spMixerControlType type,
                          std::vector<long> values);
    void SetDefaultMixerId(int id) { m_default_id = id; }

    std::unique_ptr<spMixerElement> Open(int mixer_id, spMixerLine line, spMixerControlType type,
                                         std::function<void()> on_change) override;
    int GetDefaultMixerId(spMixerDirection) override { return m_default_id; }

  private:
    friend class FakeElement;
    struct Shared {
        std::mutex lock;
        std::map<Key, FakeControl> controls;
        std::map<Key, std::map<int, std::function<void()>>> watchers;
        int next_watcher = 0;
    };
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    int m_default_id = -1;
};
