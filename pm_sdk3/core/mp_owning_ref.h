#pragma once
// OwningRef: holds at most one reference to a counted interface and releases it when it goes.
// Used for every reference the framework keeps: host services, drawing objects.

#include <utility>

#include "mp_api.h"

namespace pmi_sdk {

template <typename T>
class OwningRef {
public:
    OwningRef() = default;
    // A copy takes a reference of its own.
    OwningRef(const OwningRef& other) : obj(other.obj)
    {
        if (obj)
            obj->addRef();
    }
    OwningRef& operator=(const OwningRef& other)
    {
        if (other.obj)
            other.obj->addRef();
        T* old = obj;
        obj = other.obj;
        if (old)
            old->release();
        return *this;
    }
    OwningRef(OwningRef&& other) noexcept : obj(std::exchange(other.obj, nullptr)) {}
    OwningRef& operator=(OwningRef&& other) noexcept
    {
        adopt(std::exchange(other.obj, nullptr));
        return *this;
    }
    ~OwningRef() { reset(); }

    // Takes over one reference the caller owns; releases the one held before.
    void adopt(T* p)
    {
        if (T* old = std::exchange(obj, p))
            old->release();
    }

    T* get() const { return obj; }
    T* operator->() const { return obj; }
    explicit operator bool() const { return obj != nullptr; }

    void reset()
    {
        if (T* p = obj) {
            obj = nullptr;
            p->release();
        }
    }

    // The slot a call fills with one new reference that this object then owns. Filling a
    // reference that is not empty is a programming error; unchecked builds release the old one.
    T** put()
    {
        MP_ASSERT(obj == 0);
        reset();
        return &obj;
    }

    // Asks `source` for `iid` into this (empty) reference and passes the query's result on.
    int32_t queryFrom(pmi::IMpUnknown* source, const pmi::MpGuid& iid)
    {
        T** slot = put();
        void* found = nullptr;
        const int32_t result = source->queryInterface(iid, &found);
        *slot = static_cast<T*>(found);
        return result;
    }

private:
    T* obj = nullptr;
};

} // namespace pmi_sdk
