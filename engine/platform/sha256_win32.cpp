// The Windows twin of sha256_openssl.cpp: CNG's SHA-256, with a reusable hash object.
#include <windows.h>

#include <bcrypt.h>

#include <stdexcept>

#include "sha256.h"

namespace quenby {

namespace {

// An NTSTATUS holds its severity in the top bits, so warnings and errors are negative and count as
// failure here.
bool Succeeded(NTSTATUS status)
{
    return status >= 0;
}

} // namespace

// Hash is created from Algorithm, so the destructor takes them down in reverse order.
struct TSha256::TState {
    BCRYPT_ALG_HANDLE Algorithm = nullptr;
    BCRYPT_HASH_HANDLE Hash = nullptr;
};

TSha256::TSha256() : FState(std::make_unique<TState>())
{
    if (!Succeeded(::BCryptOpenAlgorithmProvider(&FState->Algorithm, BCRYPT_SHA256_ALGORITHM, nullptr,
                                                 BCRYPT_HASH_REUSABLE_FLAG))) {
        throw std::runtime_error("SHA-256 is not available");
    }
    // The destructor does not run when a constructor throws, and FState frees only the struct, so
    // the provider opened above has to be closed here.
    if (!Succeeded(
            ::BCryptCreateHash(FState->Algorithm, &FState->Hash, nullptr, 0, nullptr, 0, BCRYPT_HASH_REUSABLE_FLAG))) {
        ::BCryptCloseAlgorithmProvider(FState->Algorithm, 0);
        throw std::runtime_error("SHA-256 is not available");
    }
}

TSha256::~TSha256()
{
    ::BCryptDestroyHash(FState->Hash);
    ::BCryptCloseAlgorithmProvider(FState->Algorithm, 0);
}

void TSha256::Reset()
{
    // A reusable hash starts again after each finish; one left part way is finished and dropped.
    TSha256Digest ignored{};
    ::BCryptFinishHash(FState->Hash, ignored.data(), static_cast<ULONG>(ignored.size()), 0);
}

void TSha256::Update(const void* Data, std::size_t Size)
{
    const auto* bytes = static_cast<const unsigned char*>(Data);
    while (Size > 0) {
        // CNG takes a 32-bit length while Size may be 64-bit, so data goes in pieces of at most 1
        // GiB: 2.5 GiB becomes 1, 1 and 0.5.
        const ULONG part = Size > 0x40000000U ? 0x40000000U : static_cast<ULONG>(Size);
        if (!Succeeded(::BCryptHashData(FState->Hash, const_cast<PUCHAR>(bytes), part, 0))) {
            throw std::runtime_error("SHA-256 failed");
        }
        bytes += part;
        Size -= part;
    }
}

TSha256Digest TSha256::Final()
{
    TSha256Digest digest{};
    // Finishing a reusable hash also readies it for new data, so no Reset follows.
    if (!Succeeded(::BCryptFinishHash(FState->Hash, digest.data(), static_cast<ULONG>(digest.size()), 0))) {
        throw std::runtime_error("SHA-256 failed");
    }
    return digest;
}

} // namespace quenby
