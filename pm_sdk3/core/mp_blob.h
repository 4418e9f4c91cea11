#pragma once
// BlobValue: the byte-array value that pins carrying raw bytes hold.

#include <cstdint>

namespace pmi_sdk {

class BlobValue {
public:
    BlobValue() = default;
    BlobValue(const BlobValue& other) { assign(other.size_, other.data_); }
    BlobValue& operator=(const BlobValue& other);
    ~BlobValue() { delete[] data_; }

    // Replaces the array when the size changes, then copies `size` bytes.
    void assign(int64_t size, const void* bytes);
    // Grows by replacing the array (contents not kept); shrinking keeps the array.
    void resize(int32_t n);

    // Equal when the sizes match and every byte does; two empty values are equal.
    bool operator==(const BlobValue& other) const { return sameAs(other.data_, other.size_); }
    bool operator!=(const BlobValue& other) const { return !(*this == other); }
    bool equals(const void* bytes, int32_t size) const { return sameAs(bytes, size); }

    int32_t byteCount() const { return static_cast<int32_t>(size_); }
    uint8_t* bytes() const { return data_; }

private:
    bool sameAs(const void* bytes, int64_t size) const;

    int64_t size_ = 0;
    uint8_t* data_ = nullptr;
};

} // namespace pmi_sdk
