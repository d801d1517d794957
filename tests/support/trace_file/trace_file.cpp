#include "trace_file.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "blowfish.h"
#include "build_settings.h"

namespace test_trace {

namespace {

// Keyed once: keying costs as much as deciphering a long file.
const spBlowfish* KeyedCipher() {
    static const std::unique_ptr<spBlowfish> cipher = [] {
        auto keyed = std::make_unique<spBlowfish>();
        if (!keyed->SetKey(reinterpret_cast<const std::uint8_t*>(build_settings::kTraceKey),
                           std::strlen(build_settings::kTraceKey))) {
            keyed.reset();
        }
        return keyed;
    }();
    return cipher.get();
}

}  // namespace

bool Decipher(std::string& bytes) {
    const spBlowfish* cipher = KeyedCipher();
    if (cipher == nullptr) return false;
    bytes.resize(bytes.size() / 8 * 8);
    for (std::size_t i = 0; i < bytes.size(); i += 8) {
        auto* block = reinterpret_cast<std::uint8_t*>(bytes.data() + i);
        cipher->CryptBlock(block, block, spBlowfish::kDecipher);
    }
    return true;
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string DecipherFile(const std::string& path) {
    std::string bytes = ReadBytes(path);
    return Decipher(bytes) ? bytes : std::string();
}

}  // namespace test_trace
