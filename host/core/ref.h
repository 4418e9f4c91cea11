#pragma once
// Owning reference to a counted interface of a module or of the host: releases on destruction.

#include <utility>

#include "abi/core.h"

namespace pmhost {

template <typename T>
class Ref {
public:
    Ref() = default;
    // Takes over one reference the caller already owns.
    static Ref adopt(T* p) { Ref r; r.p_ = p; return r; }
    Ref(const Ref& o) : p_(o.p_) { if (p_) p_->addRef(); }
    Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    Ref& operator=(Ref o) noexcept { std::swap(p_, o.p_); return *this; }
    ~Ref() { reset(); }

    void reset() { if (auto* p = std::exchange(p_, nullptr)) p->release(); }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // Gives up ownership without releasing.
    T* detach() { return std::exchange(p_, nullptr); }

    // Asks the object for another interface; empty when it does not answer.
    template <typename U>
    Ref<U> query(const abi::Guid& iid) const
    {
        void* out = nullptr;
        if (!p_ || p_->queryInterface(iid, &out) != abi::kOk || !out)
            return {};
        return Ref<U>::adopt(static_cast<U*>(out));
    }

private:
    T* p_ = nullptr;
};

} // namespace pmhost
