/*
 * Keys and runs the Blowfish cipher. SetKey reloads the standard tables and checks them against a
 * stored FNV-1a checksum and a ten-block zero chain. It then folds the key into the P-array and
 * refills P and all four S-boxes by repeatedly enciphering one running block. Crypt runs the
 * sixteen Feistel rounds with Round as the mixing function. It reads P forward to encipher and the
 * mirrored copy m_p_reversed to decipher, so every write to m_p also updates its mirror.
 * CryptBlock and EncryptBuffer wrap Crypt for big-endian 8-byte blocks.
 */
#include "blowfish.h"

#include <cstring>
#include <utility>

#include "blowfish_tables.h"

namespace {

constexpr int kRounds = 16;
// Sixteen round keys plus two final whitening keys, matching the 18 words of m_p and m_p_reversed.
constexpr int kPWords = kRounds + 2;
constexpr int kSelfTestChain = 10;

std::uint32_t LoadBigEndian(const std::uint8_t* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

void StoreBigEndian(std::uint32_t word, std::uint8_t* bytes) {
    bytes[0] = static_cast<std::uint8_t>(word >> 24);
    bytes[1] = static_cast<std::uint8_t>(word >> 16);
    bytes[2] = static_cast<std::uint8_t>(word >> 8);
    bytes[3] = static_cast<std::uint8_t>(word);
}

// Folds the word's four bytes, most significant first, into a 32-bit FNV-1a hash; 0x01000193 is
// the FNV prime.
std::uint32_t Fnv1aWord(std::uint32_t hash, std::uint32_t word) {
    std::uint8_t bytes[4];
    StoreBigEndian(word, bytes);
    for (std::uint8_t b : bytes) hash = (hash ^ b) * 0x01000193u;
    return hash;
}

}  // namespace

bool spBlowfish::SetKey(const std::uint8_t* key, std::size_t key_length) {
    LoadInitialTables();
    // Both self-tests run on the fresh tables before any key is mixed in, so failing either leaves
    // the unkeyed standard tables in place.
    if (!TablesMatchChecksum() || !ZeroChainMatches()) return false;
    if (key == nullptr || key_length == 0) return false;
    MixKey(key, key_length);

    std::uint32_t left = 0;
    std::uint32_t right = 0;
    // One continuous chain: each encipherment starts from the previous output, first for the 18 P
    // words, then on through all 1024 S-box words in box order.
    for (int i = 0; i < kPWords; i += 2) {
        Crypt(left, right, kEncipher);
        m_p[i] = left;
        m_p[i + 1] = right;
        // The mirror is kept in step so that kDecipher sees the new subkeys: P[i] lands at index
        // 17-i.
        m_p_reversed[kPWords - 1 - i] = left;
        m_p_reversed[kPWords - 2 - i] = right;
    }
    for (auto& box : m_s) {
        for (int i = 0; i < 256; i += 2) {
            Crypt(left, right, kEncipher);
            box[i] = left;
            box[i + 1] = right;
        }
    }
    return true;
}

void spBlowfish::LoadInitialTables() {
    for (int i = 0; i < kPWords; ++i) {
        m_p[i] = blowfish_tables::kInitialP[i];
        m_p_reversed[kPWords - 1 - i] = blowfish_tables::kInitialP[i];
    }
    std::memcpy(m_s[0], blowfish_tables::kInitialS0, sizeof m_s[0]);
    std::memcpy(m_s[1], blowfish_tables::kInitialS1, sizeof m_s[1]);
    std::memcpy(m_s[2], blowfish_tables::kInitialS2, sizeof m_s[2]);
    std::memcpy(m_s[3], blowfish_tables::kInitialS3, sizeof m_s[3]);
}

bool spBlowfish::TablesMatchChecksum() const {
    std::uint32_t hash = 0x811C9DC5u;
    for (std::uint32_t word : m_p) hash = Fnv1aWord(hash, word);
    for (const auto& box : m_s) {
        for (std::uint32_t word : box) hash = Fnv1aWord(hash, word);
    }
    return hash == blowfish_tables::kTableChecksum;
}

bool spBlowfish::ZeroChainMatches() const {
    std::uint32_t left = 0;
    std::uint32_t right = 0;
    // Enciphering checks the result against a known left word; deciphering back to an all-zero
    // block checks that m_p_reversed really mirrors m_p.
    for (int i = 0; i < kSelfTestChain; ++i) Crypt(left, right, kEncipher);
    const bool left_matches = left == blowfish_tables::kZeroChainLeft;
    for (int i = 0; i < kSelfTestChain; ++i) Crypt(left, right, kDecipher);
    return left_matches && left == 0 && right == 0;
}

void spBlowfish::MixKey(const std::uint8_t* key, std::size_t key_length) {
    std::size_t j = 0;
    for (int i = 0; i < kPWords; ++i) {
        std::uint32_t word = 0;
        for (int k = 0; k < 4; ++k) {
            word = (word << 8) | key[j];
            // The key is reused cyclically. With 3 key bytes k0 k1 k2, the first word is k0 k1 k2
            // k0 and the next is k1 k2 k0 k1.
            j = (j + 1) % key_length;
        }
        m_p[i] ^= word;
        m_p_reversed[kPWords - 1 - i] = m_p[i];
    }
}

std::uint32_t spBlowfish::Round(std::uint32_t x) const {
    // Each byte of x, high byte first, picks one entry of its own S-box; the unsigned additions
    // wrap modulo 2^32.
    return ((m_s[0][x >> 24] + m_s[1][(x >> 16) & 255]) ^ m_s[2][(x >> 8) & 255]) + m_s[3][x & 255];
}

void spBlowfish::Crypt(std::uint32_t& left, std::uint32_t& right, Direction direction) const {
    const std::uint32_t* q = direction == kDecipher ? m_p_reversed : m_p;
    std::uint32_t l = left;
    std::uint32_t r = right;
    for (int i = 0; i < kRounds; ++i) {
        l ^= q[i];
        r ^= Round(l);
        std::swap(l, r);
    }
    // Undoes the swap of the last round before the two whitening keys are applied to the halves.
    std::swap(l, r);
    r ^= q[kRounds];
    l ^= q[kRounds + 1];
    left = l;
    right = r;
}

void spBlowfish::CryptBlock(const std::uint8_t* input, std::uint8_t* output,
                            Direction direction) const {
    std::uint32_t left = LoadBigEndian(input);
    std::uint32_t right = LoadBigEndian(input + 4);
    Crypt(left, right, direction);
    StoreBigEndian(left, output);
    StoreBigEndian(right, output + 4);
}

std::size_t spBlowfish::EncryptBuffer(const std::uint8_t* source, std::uint8_t* destination,
                                      std::size_t length, std::size_t destination_capacity) const {
    if (source == nullptr || destination == nullptr || length == 0) return 0;
    const std::size_t padded = PaddedLength(length);
    // Example: length 13 pads to 16, so a destination capacity of 13 is refused and nothing is
    // written.
    if (destination_capacity < padded) return 0;
    // In place, the bytes between length and padded are left as they were and enciphered as such.
    if (source != destination) {
        std::memmove(destination, source, length);
        std::memset(destination + length, 0, padded - length);
    }
    for (std::size_t offset = 0; offset < padded; offset += kBlockSize) {
        CryptBlock(destination + offset, destination + offset, kEncipher);
    }
    return padded;
}
