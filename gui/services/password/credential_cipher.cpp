/*
 * Enciphers and deciphers one 32-byte credential field with OpenSSL's three-key triple DES in ECB
 * mode, without padding. Encryption and decryption each fill a spCredentialBlock from their texts,
 * pass it to Des3Crypt32, which builds a 24-byte key from the two key fields and the fixed key,
 * then turn the result into or out of hex. The block and the key are wiped with OPENSSL_cleanse
 * whenever they leave scope.
 */
#include "password/credential_cipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr std::size_t kDesKeySize = 8;

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// Copies at most the field's size, leaving zero bytes behind shorter texts.
template <std::size_t N>
void FillField(std::array<unsigned char, N>& field, std::string_view text) {
    // Zeroing first makes the bytes past a short text zero: the padding of a short key text, and
    // the end mark that decipherment searches for.
    field.fill(0);
    std::copy_n(text.begin(), std::min(text.size(), N), field.begin());
}

void LowerAscii(std::array<unsigned char, kCredentialFieldSize>& field) {
    for (unsigned char& c : field) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<unsigned char>(c - 'A' + 'a');
        }
    }
}

// Wipes a work block when it leaves scope: it holds the password in clear.
struct BlockWiper {
    spCredentialBlock& block;
    ~BlockWiper() { OPENSSL_cleanse(&block, sizeof(block)); }
};

}  // namespace

bool Des3Crypt32(spCredentialBlock& block, int mode, std::string_view fixed_key) {
    if (mode != kDes3Encrypt && mode != kDes3Decrypt) {
        return false;
    }
    // Done in place, so block.key_a stays lower-cased after the call.
    LowerAscii(block.key_a);

    // K1 from the machine-bound text, K2 from the user name, K3 the fixed key.
    std::array<unsigned char, 3 * kDesKeySize> key{};
    // Only the first 8 bytes of each field count: user names that agree in their first 8 bytes,
    // ignoring case, give the same key.
    std::copy_n(block.key_b.begin(), kDesKeySize, key.begin());
    std::copy_n(block.key_a.begin(), kDesKeySize, key.begin() + kDesKeySize);
    // A fixed key shorter than 8 bytes leaves the rest of K3 zero, from the key's zero
    // initialisation.
    std::copy_n(fixed_key.begin(), std::min(fixed_key.size(), kDesKeySize),
                key.begin() + 2 * kDesKeySize);

    const bool encrypt = mode == kDes3Encrypt;
    const unsigned char* in = encrypt ? block.plaintext.data() : block.ciphertext.data();
    unsigned char* out = encrypt ? block.ciphertext.data() : block.plaintext.data();

    CipherContext ctx(EVP_CIPHER_CTX_new());
    int written = 0;
    int final_written = 0;
    // The steps stop at the first failure. Padding is off because the field is exactly four 8-byte
    // DES blocks, so all 32 bytes must come out for success.
    const bool ok = ctx &&
                    EVP_CipherInit_ex(ctx.get(), EVP_des_ede3_ecb(), nullptr, key.data(), nullptr,
                                      encrypt ? 1 : 0) == 1 &&
                    EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1 &&
                    EVP_CipherUpdate(ctx.get(), out, &written, in, kCredentialFieldSize) == 1 &&
                    EVP_CipherFinal_ex(ctx.get(), out + written, &final_written) == 1 &&
                    written + final_written == static_cast<int>(kCredentialFieldSize);
    // The key is wiped on success and failure alike.
    OPENSSL_cleanse(key.data(), key.size());
    if (!ok) {
        // On failure the output field is zeroed so no partial result is left behind.
        std::fill_n(out, kCredentialFieldSize, 0);
    }
    return ok;
}

std::size_t HexToBytes(std::string_view hex, std::span<unsigned char> out) {
    std::size_t count = 0;
    // For example, "4142" with room for 32 bytes stores 0x41 and 0x42, returns 2 and sets out[2]
    // to zero.
    for (std::size_t i = 0; i < hex.size() && count < out.size(); i += 2) {
        char pair[3] = {hex[i], i + 1 < hex.size() ? hex[i + 1] : '\0', '\0'};
        out[count++] = static_cast<unsigned char>(std::strtol(pair, nullptr, 16));
    }
    if (count < out.size()) {
        out[count] = 0;
    }
    return count;
}

bool EncryptCredential(std::string_view key_a, std::string_view key_b, std::string_view plaintext,
                       std::string_view fixed_key, std::string& out_hex) {
    out_hex.clear();
    // The limit is the 32-byte field; a longer text is refused rather than cut.
    if (plaintext.size() > kCredentialFieldSize) {
        return false;
    }
    spCredentialBlock block;
    BlockWiper wiper{block};
    FillField(block.key_a, key_a);
    FillField(block.key_b, key_b);
    FillField(block.plaintext, plaintext);
    if (!Des3Crypt32(block, kDes3Encrypt, fixed_key)) {
        return false;
    }
    // Each byte becomes two upper-case hex digits, so 32 bytes give 64 characters.
    out_hex.reserve(kCredentialHexLength);
    for (unsigned char byte : block.ciphertext) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", byte);
        out_hex.append(digits, 2);
    }
    return true;
}

std::string DecryptCredential(std::string_view key_a, std::string_view key_b, std::string_view hex,
                              std::string_view fixed_key) {
    spCredentialBlock block;
    BlockWiper wiper{block};
    FillField(block.key_a, key_a);
    FillField(block.key_b, key_b);
    // Hex shorter than 64 digits leaves the rest of the ciphertext zero, and that field is
    // deciphered as it stands.
    HexToBytes(hex.substr(0, kCredentialHexLength), block.ciphertext);
    if (!Des3Crypt32(block, kDes3Decrypt, fixed_key)) {
        return {};
    }
    // A field with no zero byte gives all 32 bytes.
    const auto end = std::find(block.plaintext.begin(), block.plaintext.end(), 0);
    return std::string(block.plaintext.begin(), end);
}
