// The settings file's reader on any text: what it reads is written and read back unchanged, any
// file cut short yields only values the whole file holds, and text bytes survive the trip
// through UTF-16.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "registry_file.h"

using namespace quenby::app;

namespace {

const std::string kKey = "HKEY_CURRENT_USER\\Software\\Velquist, Inc.\\Quenby";

void Check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

bool Same(const TRegValue& a, const TRegValue& b)
{
    return a.Name == b.Name && a.Type == b.Type && a.Data == b.Data;
}

bool SameValues(const TRegValues& a, const TRegValues& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!Same(a[i], b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const TRegValues values = ParseRegistryFile(text, kKey);
    const std::string written = FormatRegistryFile(kKey, values);
    const TRegValues reread = ParseRegistryFile(written, kKey);
    Check(SameValues(reread, values));
    Check(FormatRegistryFile(kKey, reread) == written);

    // The written file cut short anywhere: nothing but whole values of it.
    const std::size_t cut = size == 0 ? 0 : data[0] * written.size() / 255;
    for (const TRegValue& found : ParseRegistryFile(written.substr(0, cut), kKey)) {
        bool known = false;
        for (const TRegValue& value : values) {
            known = known || Same(found, value);
        }
        Check(known);
    }

    Check(Utf16LeToText(TextToUtf16Le(text), false) == text);
    return 0;
}
