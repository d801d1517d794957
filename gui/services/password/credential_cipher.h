#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

// The enciphered form of a remembered password: three-key triple DES (EDE,
// ECB) over one 32-byte field, keyed by the user name, a machine-bound text
// and the program's fixed key text. Only the first 8 bytes of each key text
// count; longer key texts are cut, shorter ones padded with zero bytes.

inline constexpr std::size_t kCredentialFieldSize = 32;
inline constexpr std::size_t kCredentialHexLength = 2 * kCredentialFieldSize;

// Work area of one encipherment or decipherment, each field zero-filled.
struct spCredentialBlock {
    std::array<unsigned char, kCredentialFieldSize> key_a{};  // user name
    std::array<unsigned char, kCredentialFieldSize> key_b{};  // machine-bound text
    std::array<unsigned char, kCredentialFieldSize> ciphertext{};
    std::array<unsigned char, kCredentialFieldSize> plaintext{};
};

inline constexpr int kDes3Encrypt = 0;
inline constexpr int kDes3Decrypt = 1;

// Mode kDes3Encrypt fills the ciphertext from the plaintext, kDes3Decrypt the
// reverse. Key text A is lower-cased in place first (A-Z only), so user names
// that differ in letter case give the same key.
bool Des3Crypt32(spCredentialBlock& block, int mode, std::string_view fixed_key);

// Reads hex two characters at a time, each pair parsed as by strtol in base
// 16 (a pair stops at its first non-hex character: "4G" gives 4, "G4" 0); an
// odd last character is read alone. Never writes past `out`: a terminating
// zero byte follows the bytes only when there is room. Returns the number of
// bytes stored, not counting that zero byte.
std::size_t HexToBytes(std::string_view hex, std::span<unsigned char> out);

// False, with out_hex empty, when the plaintext is longer than the field:
// the stored form would otherwise lose its end without notice.
bool EncryptCredential(std::string_view key_a, std::string_view key_b, std::string_view plaintext,
                       std::string_view fixed_key, std::string& out_hex);

// At most the first 64 characters of hex are read; the result is the
// deciphered field up to its first zero byte.
std::string DecryptCredential(std::string_view key_a, std::string_view key_b, std::string_view hex,
                              std::string_view fixed_key);
