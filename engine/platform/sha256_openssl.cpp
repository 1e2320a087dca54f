/*
 * Hashes through one EVP_MD_CTX that the constructor allocates, Reset initialises for SHA-256 and
 * the destructor frees. The context is ready for Update right after construction and after each
 * successful Final. OpenSSL failures surface as exceptions.
 */
#include <openssl/evp.h>

#include <stdexcept>

#include "sha256.h"

namespace quenby {

struct TSha256::TState {
    EVP_MD_CTX* Context = nullptr;
};

TSha256::TSha256() : FState(std::make_unique<TState>())
{
    FState->Context = EVP_MD_CTX_new();
    if (FState->Context == nullptr) {
        throw std::bad_alloc();
    }
    Reset();
}

TSha256::~TSha256()
{
    EVP_MD_CTX_free(FState->Context);
}

void TSha256::Reset()
{
    if (EVP_DigestInit_ex(FState->Context, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 is not available");
    }
}

void TSha256::Update(const void* Data, std::size_t Size)
{
    if (Size > 0 && EVP_DigestUpdate(FState->Context, Data, Size) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
}

TSha256Digest TSha256::Final()
{
    TSha256Digest digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(FState->Context, digest.data(), &length) != 1 || length != digest.size()) {
        throw std::runtime_error("SHA-256 failed");
    }
    // A finished context takes no more data until it is initialised again.
    Reset();
    return digest;
}

} // namespace quenby
