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

// The forms that do not throw (std::stable_partition's buffer, say) are freed by the plain
// delete above, so they come from the same heap.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return ::operator new(size, tag);
}

void operator delete(void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
