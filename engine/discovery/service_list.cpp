/*
 * Keeps discovered services in a list, newest at the front and found by instance name. When the
 * list is full, room is made at the back.
 */
#include "discovery/service_list.h"

#include <algorithm>
#include <iterator>

namespace telvane::discovery {

ServiceEntry* ServiceList::Find(const std::string& instance) {
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [&](const ServiceEntry& e) { return e.instance == instance; });
    return found == m_entries.end() ? nullptr : &*found;
}

ServiceEntry* ServiceList::Add(ServiceEntry entry, const ServiceEntry* keep) {
    if (m_entries.size() >= kCapacity) {
        // Scanning from the back reaches the oldest entry first. std::next(oldest).base() turns
        // the reverse iterator into the forward iterator for that same element.
        const auto oldest =
            std::find_if(m_entries.rbegin(), m_entries.rend(),
                         [&](const ServiceEntry& e) { return !e.resolved && &e != keep; });
        if (oldest == m_entries.rend()) return nullptr;
        m_entries.erase(std::next(oldest).base());
    }
    m_entries.push_front(std::move(entry));
    return &m_entries.front();
}

void ServiceList::Remove(const ServiceEntry* entry) {
    // Matches by address rather than by contents, so only that exact entry is taken out.
    m_entries.remove_if([&](const ServiceEntry& e) { return &e == entry; });
}

std::list<ServiceEntry> ServiceList::TakeAll() {
    std::list<ServiceEntry> all;
    // The swap hands over every entry and leaves this list empty.
    all.swap(m_entries);
    return all;
}

}  // namespace telvane::discovery
