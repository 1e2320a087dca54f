// The run log's lines not yet written to the file, in order. Cleared lines keep their storage, so
// a long run builds its lines without allocating.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quenby {

class TLogBuffer {
public:
    // A new, empty last line to fill in.
    std::string& Add();
    void Add(std::string_view text) { Add().assign(text); }

    std::size_t Count() const { return FCount; }
    const std::string& operator[](std::size_t index) const { return FLines[index]; }
    void Clear() { FCount = 0; }

private:
    std::vector<std::string> FLines;
    std::size_t FCount = 0;
};

} // namespace quenby
