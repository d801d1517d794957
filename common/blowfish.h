#pragma once

#include <cstddef>
#include <cstdint>

// The Blowfish block cipher (64-bit block, 16 rounds) in ECB mode with zero
// padding. Both deliverables encipher their trace files with it. A context is
// a plain value that owns no other storage, so it can be embedded anywhere.
class spBlowfish {
  public:
    enum Direction : int { kEncipher = 0, kDecipher = 1 };

    static constexpr std::size_t kBlockSize = 8;

    // Loads the standard tables, runs both self-tests and keys the context.
    // False when a self-test fails (the context then holds the unkeyed
    // standard tables) or when the key is empty.
    bool SetKey(const std::uint8_t* key, std::size_t key_length);

    // One block as two words, left first; direction kDecipher undoes kEncipher.
    void Crypt(std::uint32_t& left, std::uint32_t& right, Direction direction) const;

    // One 8-byte block, words taken big-endian; input and output may be the same bytes.
    void CryptBlock(const std::uint8_t* input, std::uint8_t* output, Direction direction) const;

    // Enciphers length bytes of source into destination, zero-padded to a whole
    // number of blocks, and returns that padded length. When source and
    // destination are the same buffer the padding bytes are enciphered as they
    // stand. Returns 0 and writes nothing when a pointer is missing, the length
    // is 0 or the destination capacity is below the padded length.
    std::size_t EncryptBuffer(const std::uint8_t* source, std::uint8_t* destination,
                              std::size_t length, std::size_t destination_capacity) const;

    static constexpr std::size_t PaddedLength(std::size_t length) {
        return (length + kBlockSize - 1) / kBlockSize * kBlockSize;
    }

  private:
    void LoadInitialTables();
    bool TablesMatchChecksum() const;
    bool ZeroChainMatches() const;
    void MixKey(const std::uint8_t* key, std::size_t key_length);
    std::uint32_t Round(std::uint32_t x) const;

    std::uint32_t m_p[18];
    std::uint32_t m_p_reversed[18];
    std::uint32_t m_s[4][256];
};
