/*
 * Collects incoming bytes in an spByteBuffer and passes only whole Blowfish blocks to the cipher.
 * The tail waits for the next call or for Flush.
 */
#include "trace/cipher_writer.h"

#include <algorithm>

bool spCipherWriter::SetKey(const std::uint8_t* key, std::size_t key_length) {
    return m_cipher.SetKey(key, key_length);
}

std::size_t spCipherWriter::Encipher(const std::uint8_t* bytes, std::size_t length,
                                     std::uint8_t* output, std::size_t output_capacity) {
    // When the bytes cannot be buffered, nothing is enciphered and 0 is returned.
    if (bytes != nullptr && length > 0 && m_pending.Append(bytes, length) != 0) return 0;
    std::size_t whole = m_pending.UnreadLength() / spBlowfish::kBlockSize * spBlowfish::kBlockSize;
    // Capped to whole blocks of the output too, e.g. 21 bytes pending and 16 of room give 16, and
    // the other 5 wait.
    whole = std::min(whole, output_capacity / spBlowfish::kBlockSize * spBlowfish::kBlockSize);
    if (whole == 0) return 0;
    const std::size_t written =
        m_cipher.EncryptBuffer(m_pending.Unread(), output, whole, output_capacity);
    m_pending.Consume(written);
    // Compacting moves the leftover to the start, so the buffer does not keep growing.
    m_pending.Compact();
    return written;
}

std::size_t spCipherWriter::Flush(std::uint8_t* output, std::size_t output_capacity) {
    const std::size_t pending = m_pending.UnreadLength();
    if (pending == 0) return 0;
    const std::size_t written =
        m_cipher.EncryptBuffer(m_pending.Unread(), output, pending, output_capacity);
    // Pending bytes are kept when nothing was written, so a later Flush can try again.
    if (written > 0) m_pending.Clear();
    return written;
}
