#pragma once
// Reads a fuzz input as a stream of choices: every read takes bytes from the front, and an
// input that has run out reads as zeros, so any input decodes to some valid sequence.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace pmfuzz {

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool empty() const { return at_ >= size_; }

    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }

    // A value from 0 to `count - 1` (count >= 1).
    uint32_t below(uint32_t count)
    {
        const uint32_t v = count > 256 ? uint32_t(byte()) | uint32_t(byte()) << 8 : byte();
        return v % count;
    }

    template <typename T>
    T value()
    {
        uint8_t raw[sizeof(T)] = {};
        for (auto& b : raw)
            b = byte();
        T v;
        std::memcpy(&v, raw, sizeof(T));
        return v;
    }

    std::vector<uint8_t> bytes(size_t count)
    {
        std::vector<uint8_t> out;
        out.reserve(count);
        for (size_t i = 0; i < count; ++i)
            out.push_back(byte());
        return out;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

} // namespace pmfuzz
