#pragma once

#include <cstdint>

// Standard initial Blowfish tables and the expectations of the keying
// self-tests, all generated from pi by scripts/gen_blowfish_tables.py.
namespace blowfish_tables {

extern const std::uint32_t kInitialP[18];
extern const std::uint32_t kInitialS0[256];
extern const std::uint32_t kInitialS1[256];
extern const std::uint32_t kInitialS2[256];
extern const std::uint32_t kInitialS3[256];

// FNV-1a over the big-endian bytes of every initial word, P-array first.
extern const std::uint32_t kTableChecksum;
// Left word after enciphering the all-zero block ten times with the unkeyed tables.
extern const std::uint32_t kZeroChainLeft;

}  // namespace blowfish_tables
