#include "fake_mixer_backend.h"

#include <thread>

class FakeElement : public spMixerElement {
  public:
    using Shared = FakeMixerBackend::Shared;
    FakeElement(std::shared_ptr<Shared> shared, FakeMixerBackend::Key key, int watcher)
        : m_shared(std::move(shared)), m_key(key), m_watcher(watcher) {}
    ~FakeElement() override {
        std::lock_guard lock(m_shared->lock);
        m_shared->watchers[m_key].erase(m_watcher);
    }
    std::string GetLineName() const override { return Control().line_name; }
    int GetChannels() const override { return Control().channels; }
    long GetMinimum() const override { return Control().minimum; }
    long GetMaximum() const override { return Control().maximum; }
    std::vector<std::string> GetItemNames() const override { return Control().items; }
    bool Read(std::vector<long>& values) const override {
        values = Control().values;
        return true;
    }
    bool Write(const std::vector<long>& values) override {
        std::lock_guard lock(m_shared->lock);
        auto& control = m_shared->controls.at(m_key);
        control.values = values;
        ++control.writes;
        return true;
    }

  private:
    FakeControl Control() const {
        std::lock_guard lock(m_shared->lock);
        return m_shared->controls.at(m_key);
    }
    std::shared_ptr<Shared> m_shared;
    FakeMixerBackend::Key m_key;
    int m_watcher;
};

FakeMixerBackend& FakeMixerBackend::Install() {
    auto fake = std::make_unique<FakeMixerBackend>();
    auto& ref = *fake;
    SetMixerBackend(std::move(fake));
    return ref;
}

void FakeMixerBackend::Add(int mixer_id, spMixerLine line, spMixerControlType type,
                           FakeControl control) {
    std::lock_guard lock(m_shared->lock);
    m_shared->controls[{mixer_id, line, type}] = std::move(control);
}

FakeControl FakeMixerBackend::Get(int mixer_id, spMixerLine line, spMixerControlType type) {
    std::lock_guard lock(m_shared->lock);
    return m_shared->controls.at({mixer_id, line, type});
}

void FakeMixerBackend::ChangeExternally(int mixer_id, spMixerLine line, spMixerControlType type,
                                        std::vector<long> values) {
    std::vector<std::function<void()>> to_tell;
    {
        std::lock_guard lock(m_shared->lock);
        const Key key{mixer_id, line, type};
        m_shared->controls.at(key).values = std::move(values);
        for (auto& [id, watcher] : m_shared->watchers[key]) to_tell.push_back(watcher);
    }
    std::thread([&] {
        for (auto& tell : to_tell) tell();
    }).join();
}

std::unique_ptr<spMixerElement> FakeMixerBackend::Open(int mixer_id, spMixerLine line,
                                                       spMixerControlType type,
                                                       std::function<void()> on_change) {
    std::lock_guard lock(m_shared->lock);
    const Key key{mixer_id, line, type};
    if (!m_shared->controls.count(key)) return nullptr;
    const int watcher = m_shared->next_watcher++;
    if (on_change) m_shared->watchers[key][watcher] = std::move(on_change);
    return std::make_unique<FakeElement>(m_shared, key, watcher);
}
