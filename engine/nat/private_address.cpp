#include "nat/private_address.h"

#include <arpa/inet.h>

namespace telvane::nat {

bool IsPrivateAddress(std::uint32_t address) {
    struct Block {
        std::uint32_t network;
        std::uint32_t mask;
    };
    static constexpr Block kBlocks[] = {
        {0x0A000000, 0xFF000000},  // 10.0.0.0/8
        {0xAC100000, 0xFFF00000},  // 172.16.0.0/12
        {0xC0A80000, 0xFFFF0000},  // 192.168.0.0/16
    };
    const std::uint32_t host_order = ntohl(address);
    for (const Block& block : kBlocks) {
        if ((host_order & block.mask) == block.network) return true;
    }
    return false;
}

}  // namespace telvane::nat
