#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>

namespace telvane::discovery {

// One service the browse has seen.
struct ServiceEntry {
    std::string instance;
    std::string name;
    std::string description;
    std::string domain;
    std::string host_target;
    std::string address;
    std::uint16_t port = 0;  // host order
    bool resolved = false;
    bool client = false;
    // Its last resolve failed: left alone until the retry timer.
    bool failed = false;
    // Browse "add" replies not yet matched by a removal (one per interface
    // and protocol the service is seen on).
    int sightings = 1;
};

// The services the browse has seen, newest first. A neighbour that
// announces new names without end fills it only up to a bound: then the
// oldest entry not resolved yet makes room, so the services already
// reported stay, and each reply searches a list of bounded length.
class ServiceList {
  public:
    static constexpr std::size_t kCapacity = 128;

    ServiceEntry* Find(const std::string& instance);
    // Puts the entry in front. When the list is full the oldest unresolved
    // entry other than `keep` goes; when there is none the entry is not
    // added and the answer is nullptr.
    ServiceEntry* Add(ServiceEntry entry, const ServiceEntry* keep);
    void Remove(const ServiceEntry* entry);
    std::list<ServiceEntry> TakeAll();

    std::size_t size() const { return m_entries.size(); }
    auto begin() { return m_entries.begin(); }
    auto end() { return m_entries.end(); }

  private:
    std::list<ServiceEntry> m_entries;
};

}  // namespace telvane::discovery
