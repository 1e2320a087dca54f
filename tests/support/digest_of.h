// The SHA-256 of a text, for tests that write manifests by hand.
#pragma once

#include <string_view>

#include "sha256.h"

namespace quenby::test {

inline TSha256Digest DigestOf(std::string_view text)
{
    TSha256 digest;
    digest.Update(text.data(), text.size());
    return digest.Final();
}

} // namespace quenby::test
