/*
 * Charges each plain operator new to the counter that the calling thread's gCounting points at,
 * which a CountAllocations sets while it lives.
 */
#include "allocation_count.h"

#include <cstdlib>
#include <new>

namespace quenby::test {

namespace {

thread_local Allocations* gCounting = nullptr;

} // namespace

CountAllocations::CountAllocations()
{
    gCounting = &FCounted;
}

CountAllocations::~CountAllocations()
{
    gCounting = nullptr;
}

} // namespace quenby::test

void* operator new(std::size_t size)
{
    if (quenby::test::Allocations* counting = quenby::test::gCounting) {
        ++counting->Calls;
        counting->Bytes += size;
    }
    // malloc(0) may return null, which here would pass for exhausted memory, so a size of 0 takes
    // one byte.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
