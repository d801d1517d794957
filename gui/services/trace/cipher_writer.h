#pragma once

#include <cstddef>
#include <cstdint>

#include "blowfish.h"
#include "trace/byte_buffer.h"

// Enciphers a byte stream that arrives in pieces of any length: whole 8-byte
// blocks go out at once, the rest waits for the next piece or for Flush.
class spCipherWriter {
  public:
    bool SetKey(const std::uint8_t* key, std::size_t key_length);

    // Adds length bytes to the stream and enciphers every whole block pending
    // into output, as far as output_capacity allows. Returns the number of
    // enciphered bytes written to output (a multiple of 8, possibly 0).
    std::size_t Encipher(const std::uint8_t* bytes, std::size_t length, std::uint8_t* output,
                         std::size_t output_capacity);

    // Enciphers what is pending, zero-padded to a whole block, and empties the
    // stream. Returns the number of bytes written to output (0 or 8 at most
    // when Encipher ran before, since fewer than 8 bytes are ever pending).
    std::size_t Flush(std::uint8_t* output, std::size_t output_capacity);

    std::size_t PendingLength() const { return m_pending.UnreadLength(); }

  private:
    spByteBuffer m_pending;
    spBlowfish m_cipher;
};
