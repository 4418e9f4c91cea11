#pragma once
// A host object that answers only IMpUnknown and counts the references taken on it, so a test
// can see that a plug-in took exactly what it gives back.

#include "abi/core.h"

namespace pmtest {

class CountingHost : public pmhost::abi::IMpUnknown {
public:
    int32_t queryInterface(const pmhost::abi::Guid& iid, void** out) override
    {
        ++queries;
        if (iid == pmhost::abi::kIMpUnknown) {
            *out = this;
            addRef();
            return pmhost::abi::kOk;
        }
        *out = nullptr;
        return pmhost::abi::kNotSupported;
    }
    int32_t addRef() override { ++addRefs; return ++count; }
    int32_t release() override { ++releases; return --count; }

    int32_t count = 1; // the test's own reference
    int addRefs = 0;
    int releases = 0;
    int queries = 0;
};

} // namespace pmtest
