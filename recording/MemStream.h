#pragma once
// TMemStream: a first-in first-out byte buffer in one heap block that grows in
// steps of Granule bytes and never shrinks. Reads consume from the front; the
// pending bytes move to the block's start only when a write finds no room
// behind them. Main thread only.

#include <cstdint>
#include <memory>

namespace kalvo {

class TMemStream {
public:
    static constexpr std::uint32_t DefaultGranule = 100000;

    TMemStream() = default;
    TMemStream(const TMemStream&) = delete;
    TMemStream& operator=(const TMemStream&) = delete;

    const std::uint8_t* Data() const { return Head; }
    std::uint32_t Size() const { return Count; }
    std::uint32_t CapacityBytes() const { return Capacity; }
    bool HeadAtBlockStart() const { return Head == Block.get(); }

    void Clear()
    {
        Count = 0;
        Head = Block.get();
    }
    // Appends N bytes; nothing happens for a null source or N of 0. An
    // allocation failure throws before the stream changes.
    void Write(const void* source, std::uint32_t n);
    // Removes up to N bytes from the front; returns how many it removed.
    std::uint32_t Read(void* destination, std::uint32_t n);
    // Drops up to N bytes from the front without copying them; returns how many.
    std::uint32_t Skip(std::uint32_t n);

private:
    std::unique_ptr<std::uint8_t[]> Block;
    std::uint32_t Capacity = 0;
    std::uint32_t Granule = DefaultGranule;
    std::uint8_t* Head = nullptr;
    std::uint32_t Count = 0;
};

} // namespace kalvo
