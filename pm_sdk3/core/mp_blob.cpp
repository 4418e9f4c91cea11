/*
 * Implements BlobValue's copying, sizing and comparison: assign and copying reallocate only when
 * the size changes, resize only when it grows, and comparison checks size before bytes.
 */
#include "mp_blob.h"

#include <cstring>

namespace pmi_sdk {

BlobValue& BlobValue::operator=(const BlobValue& other)
{
    if (this != &other)
        assign(other.size_, other.data_);
    return *this;
}

void BlobValue::assign(int64_t size, const void* bytes)
{
    if (size != size_) {
        delete[] data_;
        data_ = nullptr;
        size_ = size;
        if (size > 0)
            data_ = new uint8_t[static_cast<size_t>(size)];
    }
    if (size > 0)
        std::memcpy(data_, bytes, static_cast<size_t>(size));
}

void BlobValue::resize(int32_t n)
{
    // Growing, say from 4 to 8 bytes, discards the old bytes; shrinking keeps the array.
    if (size_ < n) {
        delete[] data_;
        data_ = n > 0 ? new uint8_t[static_cast<size_t>(n)] : nullptr;
    }
    size_ = n;
}

bool BlobValue::sameAs(const void* bytes, int64_t size) const
{
    if (size != size_)
        return false;
    return size <= 0 || std::memcmp(data_, bytes, static_cast<size_t>(size)) == 0;
}

} // namespace pmi_sdk
