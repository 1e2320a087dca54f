// SHA-256 of a stream of bytes, from the system's own library: OpenSSL's libcrypto on Linux (it
// uses the processor's SHA instructions where there are any), CNG on Windows.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace quenby {

using TSha256Digest = std::array<unsigned char, 32>;

class TSha256 {
public:
    TSha256();
    ~TSha256();
    TSha256(const TSha256&) = delete;
    TSha256& operator=(const TSha256&) = delete;

    // Starts a new digest; an object is reused file after file.
    void Reset();
    void Update(const void* Data, std::size_t Size);
    // The digest of everything given since the last Reset.
    TSha256Digest Final();

private:
    struct TState;
    std::unique_ptr<TState> FState;
};

// The 64 lower-case hexadecimal digits, as sha256sum writes them.
std::string DigestHex(const TSha256Digest& Digest);
// The digest that Text spells in hexadecimal digits (either case); false when it spells none.
bool ParseDigestHex(std::string_view Text, TSha256Digest& Digest);

} // namespace quenby
