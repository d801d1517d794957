/*
 * Checks the pieces of DNS-SD discovery: the base-36 instance name made from address, port and a
 * counter, loading the dns_sd library only when every entry point resolves, reading TXT values
 * through that library, turning A records into dotted text, and the bounded ServiceList. Tests
 * that need libdns_sd.so.1 are skipped where it is not installed.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "discovery/dnssd_library.h"
#include "discovery/instance_name.h"
#include "discovery/records.h"
#include "discovery/service_list.h"

namespace telvane::discovery {
namespace {

in_addr Address(const char* dotted) {
    in_addr address{};
    // inet_pton leaves the address in network byte order, the form InstanceName takes.
    inet_pton(AF_INET, dotted, &address);
    return address;
}

TEST(InstanceName, Base36AndTheNameFromHostPortAndCounter) {
    EXPECT_EQ(Base36(0), "0");
    EXPECT_EQ(Base36(35), "z");
    EXPECT_EQ(Base36(36), "10");
    EXPECT_EQ(Base36(0xFFFFFFFF), "1z141z3");
    // 10.77.0.1 is 0x0a4d0001; port 5060 goes out as the bytes 13 c4, read
    // back on this host as 0xc413.
    EXPECT_EQ(InstanceName(Address("10.77.0.1"), 5060, 2), "2uw3k1-12qb-2");
    // The name is three base-36 fields joined by hyphens, address, port and counter; all zero but
    // the counter gives 0-0-9.
    EXPECT_EQ(InstanceName(Address("0.0.0.0"), 0, 9), "0-0-9");
    // The longest name: 0xFFFFFFFF is 1z141z3 (7), 0xFFFF is 1ekf (4) and counter 0 is 0 (1), so 7
    // + 4 + 1 plus two hyphens makes 14.
    EXPECT_EQ(InstanceName(Address("255.255.255.255"), 0xFFFF, 0).size(), 14u);
    EXPECT_EQ(FullServiceType("vdclient"), "_vdclient._udp");
}

TEST(DnssdLibrary, AvailableOnlyWithEveryEntryPoint) {
    DnssdLibrary library;
    EXPECT_FALSE(library.Load("libtelvane-no-such-library.so.1"));
    EXPECT_FALSE(library.available());
    // Twelve of the thirteen: the address query is missing.
    EXPECT_FALSE(library.Load(DNSSD_PARTIAL_LIBRARY));
    EXPECT_FALSE(library.available());
    // The failed partial load keeps none of the entry points it did find: Browse is null too.
    EXPECT_EQ(library.Browse, nullptr);
    // Only a complete library makes available() true; where none is installed the rest is skipped.
    if (!library.Load("libdns_sd.so.1")) GTEST_SKIP() << "libdns_sd.so.1 is not installed";
    EXPECT_NE(library.QueryRecord, nullptr);
}

class TxtValues : public testing::Test {
  protected:
    void SetUp() override {
        if (!m_library.Load("libdns_sd.so.1")) GTEST_SKIP() << "libdns_sd.so.1 is not installed";
    }
    std::optional<std::string> Value(const std::string& record, const char* key) {
        // The record length goes over as 16 bits.
        return TxtValue(m_library, static_cast<std::uint16_t>(record.size()), record.data(), key);
    }
    DnssdLibrary m_library;
};

// A TXT record's bytes: each entry with its length byte before it.
std::string Txt(std::initializer_list<std::string> entries) {
    std::string bytes;
    for (const std::string& entry : entries) {
        // The length takes one byte, so an entry must stay under 256 bytes; the 205-byte long=
        // entry below fits.
        bytes.push_back(static_cast<char>(entry.size()));
        bytes += entry;
    }
    return bytes;
}

TEST_F(TxtValues, CopiedByLengthCheckedAndCut) {
    const std::string record = Txt({"name=alice", "client=yes", "desc=", "flag",
                                    "long=" + std::string(200, 'x'), std::string("nul=ab\0cd", 9)});
    EXPECT_EQ(Value(record, "name"), "alice");
    EXPECT_EQ(Value(record, "client"), "yes");
    // A key with = and nothing after it gives an empty value; a key without = gives none, like an
    // absent key.
    EXPECT_EQ(Value(record, "desc"), "");
    EXPECT_EQ(Value(record, "flag"), std::nullopt);
    EXPECT_EQ(Value(record, "missing"), std::nullopt);
    // A value longer than kTxtValueLimit comes back cut to it.
    EXPECT_EQ(Value(record, "long"), std::string(kTxtValueLimit, 'x'));
    // The copy stops at an embedded NUL: nul=ab\0cd yields ab.
    EXPECT_EQ(Value(record, "nul"), "ab");
}

TEST_F(TxtValues, EntryClaimingMoreThanTheRecordHoldsIsNotRead) {
    // The last entry's length byte says 40 where 9 bytes follow.
    std::string record = Txt({"name=bob"}) + '\x28' + "desc=more";
    const auto description = Value(record, "desc");
    // The overlong entry may be dropped or cut, but nothing past the 9 bytes that follow is read,
    // so at most the 4 of more.
    if (description) {
        EXPECT_LE(description->size(), 4u);
    }
    EXPECT_EQ(Value(record, "name"), "bob");
    // A record length of 0 finds nothing even though the bytes are there.
    EXPECT_EQ(TxtValue(m_library, 0, record.data(), "name"), std::nullopt);
}

TEST(AddressRecord, OnlyTypeAWithFourBytes) {
    const std::uint8_t bytes[] = {10, 77, 0, 1, 9};
    EXPECT_EQ(DottedAddress(kDNSServiceType_A, 4, bytes), "10.77.0.1");
    // Only type A with exactly 4 bytes and a data pointer gives text; 5 bytes is a mismatch, not a
    // longer address.
    EXPECT_EQ(DottedAddress(kDNSServiceType_A, 5, bytes), std::nullopt);
    EXPECT_EQ(DottedAddress(kDNSServiceType_A, 3, bytes), std::nullopt);
    EXPECT_EQ(DottedAddress(kDNSServiceType_AAAA, 4, bytes), std::nullopt);
    EXPECT_EQ(DottedAddress(kDNSServiceType_A, 4, nullptr), std::nullopt);
}

// A neighbour announcing new names without end: the list stays bounded,
// the services already resolved (reported) and the one being resolved stay,
// and the newest name is what the flood brings last.
TEST(ServiceList, FloodOfNewNamesStaysBoundedAndKeepsResolvedServices) {
    ServiceList list;
    // keep names the entry Add must not drop to make room.
    const auto add = [&](const std::string& instance, const ServiceEntry* keep = nullptr) {
        ServiceEntry entry;
        entry.instance = instance;
        return list.Add(std::move(entry), keep);
    };
    add("alice")->resolved = true;
    ServiceEntry* resolving = add("bob");
    add("carol")->resolved = true;
    for (int i = 0; i < 5000; ++i) {
        // Each newcomer is kept while some unresolved entry other than keep can go.
        ASSERT_NE(add("flood-" + std::to_string(i), resolving), nullptr) << i;
    }
    EXPECT_EQ(list.size(), ServiceList::kCapacity);
    for (const char* kept : {"alice", "bob", "carol", "flood-4999"}) {
        EXPECT_NE(list.Find(kept), nullptr) << kept;
    }
    // The earliest flood names were the ones dropped, and the newest sits at the front.
    EXPECT_EQ(list.Find("flood-0"), nullptr);
    EXPECT_EQ(list.begin()->instance, "flood-4999");

    // Nothing left that may make room: the newcomer is not kept.
    for (ServiceEntry& entry : list) entry.resolved = &entry != resolving;
    EXPECT_EQ(add("late", resolving), nullptr);
    EXPECT_EQ(list.size(), ServiceList::kCapacity);
    list.Remove(list.Find("alice"));
    // Removing one entry makes room for the newcomer.
    EXPECT_NE(add("late", resolving), nullptr);
    // TakeAll hands over every entry and leaves the list empty.
    EXPECT_EQ(list.TakeAll().size(), ServiceList::kCapacity);
    EXPECT_EQ(list.size(), 0u);
}

}  // namespace
}  // namespace telvane::discovery
