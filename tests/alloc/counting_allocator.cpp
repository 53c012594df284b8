/* Kept apart from the tests: a replaced operator delete that frees what the
 * replaced operator new took from malloc must not be inlined into code that
 * the compiler checks for matching new and delete. The C allocator is
 * reached through the linker's --wrap, so the plug-in's own calls count. */
#include "counting_allocator.h"

#include <cstdlib>
#include <new>

extern "C" void *__real_malloc(size_t size);
extern "C" void *__real_calloc(size_t count, size_t size);
extern "C" void *__real_realloc(void *block, size_t size);

namespace {

bool counting = false;
long allocations = 0;

void *Counted(void *block)
{
    if (counting)
        allocations++;
    return block;
}

} // namespace

extern "C" void *__wrap_malloc(size_t size)
{
    return Counted(__real_malloc(size));
}

extern "C" void *__wrap_calloc(size_t count, size_t size)
{
    return Counted(__real_calloc(count, size));
}

extern "C" void *__wrap_realloc(void *block, size_t size)
{
    return Counted(__real_realloc(block, size));
}

void *operator new(size_t size)
{
    void *block = Counted(__real_malloc(size ? size : 1));
    if (!block)
        throw std::bad_alloc();
    return block;
}

void *operator new[](size_t size)
{
    return operator new(size);
}

void *operator new(size_t size, const std::nothrow_t &) noexcept
{
    return Counted(__real_malloc(size ? size : 1));
}

void *operator new[](size_t size, const std::nothrow_t &tag) noexcept
{
    return operator new(size, tag);
}

void operator delete(void *block) noexcept { free(block); }
void operator delete[](void *block) noexcept { free(block); }
void operator delete(void *block, size_t) noexcept { free(block); }
void operator delete[](void *block, size_t) noexcept { free(block); }
void operator delete(void *block, const std::nothrow_t &) noexcept { free(block); }
void operator delete[](void *block, const std::nothrow_t &) noexcept { free(block); }

void StartCounting()
{
    allocations = 0;
    counting = true;
}

long StopCounting()
{
    counting = false;
    return allocations;
}
