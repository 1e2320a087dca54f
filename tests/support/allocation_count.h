// Counts what the code under test allocates through operator new on the test's thread, so that a
// test can bound memory by the size of the input instead of timing anything. Linking this file
// replaces the global operator new and delete of the test program (with malloc and free).
#pragma once

#include <cstddef>

namespace quenby::test {

struct Allocations {
    std::size_t Calls = 0;
    std::size_t Bytes = 0; // the sum of all sizes asked for, whether or not freed since
};

// Counts while it lives; counters do not nest.
class CountAllocations {
public:
    CountAllocations();
    ~CountAllocations();
    CountAllocations(const CountAllocations&) = delete;
    CountAllocations& operator=(const CountAllocations&) = delete;

    Allocations Counted() const { return FCounted; }

private:
    Allocations FCounted;
};

} // namespace quenby::test
