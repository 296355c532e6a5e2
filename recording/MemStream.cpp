#include "recording/MemStream.h"

#include <cstring>
#include <new>

namespace kalvo {
namespace {

void CopyBytes(void* destination, const void* source, std::size_t n)
{
    if (destination && source && n)
        std::memcpy(destination, source, n);
}

} // namespace

void TMemStream::Write(const void* source, std::uint32_t n)
{
    if (!source || n == 0)
        return;
    if (!Block) {
        const std::uint64_t capacity = std::uint64_t{Granule} * (n / Granule + 1);
        if (capacity > UINT32_MAX)
            throw std::bad_alloc();
        Block.reset(new std::uint8_t[capacity]);
        Capacity = static_cast<std::uint32_t>(capacity);
        Head = Block.get();
        CopyBytes(Head, source, n);
        Count = n;
        return;
    }
    const std::uint64_t needed = std::uint64_t{Count} + n;
    const std::uint64_t offset = static_cast<std::uint64_t>(Head - Block.get());
    // With room behind the pending bytes they stay where they are: moving them
    // on every write made a long backlog cost its whole size per buffer.
    if (offset + needed > Capacity && needed > Capacity) {
        const std::uint64_t capacity = std::uint64_t{Granule} * (needed / Granule + 1);
        if (capacity > UINT32_MAX)
            throw std::bad_alloc();
        std::unique_ptr<std::uint8_t[]> grown(new std::uint8_t[capacity]);
        CopyBytes(grown.get(), Head, Count);
        Block = std::move(grown);
        Capacity = static_cast<std::uint32_t>(capacity);
        Head = Block.get();
    } else if (offset + needed > Capacity) {
        // D23: compacted only when the tail is full: rarely, and each byte once.
        if (Count)
            std::memmove(Block.get(), Head, Count);
        Head = Block.get();
    }
    CopyBytes(Head + Count, source, n);
    Count += n;
}

std::uint32_t TMemStream::Read(void* destination, std::uint32_t n)
{
    if (!destination || n == 0 || !Block)
        return 0;
    const std::uint32_t m = n < Count ? n : Count;
    CopyBytes(destination, Head, m);
    Count -= m;
    Head = Count == 0 ? Block.get() : Head + m;
    return m;
}

std::uint32_t TMemStream::Skip(std::uint32_t n)
{
    const std::uint32_t m = n < Count ? n : Count;
    Count -= m;
    Head = Count == 0 ? Block.get() : Head + m;
    return m;
}

} // namespace kalvo
