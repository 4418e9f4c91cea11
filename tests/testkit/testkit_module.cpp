// A module of test classes: each exercises one rule of the registry and the factory.

#include <stdexcept>

#include "mp_sdk_common.h"
#include "test_module_iid.h"
#include "testkit_api.h"

using namespace pmi;

namespace {

const MpGuid& identityIid()
{
    // Converted from the byte table once, on first call, and shared by every object's
    // queryInterface.
    static const MpGuid iid = pmtest::iidFromBytes(testkit::kIdentityIid);
    return iid;
}

// Counted object answering the identity interface; holds a host reference when given one.
class TestObject : public IMpUnknown {
public:
    explicit TestObject(int32_t tag) : tag_(tag) {}

    int32_t queryInterface(const MpGuid& iid, void** out) override
    {
        // Both identifiers hand back the same pointer and add a reference, which the caller owns
        // and must release.
        if (iid == IID_IMpUnknown || iid == identityIid()) {
            *out = static_cast<IMpUnknown*>(this);
            addRef();
            return MP_OK;
        }
        *out = nullptr;
        return MP_NOSUPPORT;
    }
    int32_t addRef() override { return ++count_; }
    int32_t release() override
    {
        // The count starts at 1, so the creator's returned object holds exactly one reference, and
        // the last release deletes it.
        if (--count_ == 0) {
            delete this;
            return 0;
        }
        return count_;
    }
    virtual int32_t classTag() { return tag_; }
    virtual int32_t hostCalls() { return hostCalls_; }
    // Declared after the slots the tests call, so those keep their places.
    virtual ~TestObject()
    {
        // Drops the reference that keepHost took.
        if (host_)
            host_->release();
    }

protected:
    void keepHost(IMpUnknown* host)
    {
        // Counted on every call, including one with a null host, which is not kept.
        ++hostCalls_;
        if (host) {
            host->addRef();
            host_ = host;
        }
    }
    int32_t count_ = 1;

private:
    int32_t tag_;
    int32_t hostCalls_ = 0;
    IMpUnknown* host_ = nullptr;
};

class ProcessorLike : public TestObject, public IMpLegacyInitialization {
public:
    ProcessorLike() : TestObject(testkit::kProcessorLike) {}
    // These forward calls made through either base to TestObject, so both share one count.
    int32_t queryInterface(const MpGuid& iid, void** out) override { return TestObject::queryInterface(iid, out); }
    int32_t addRef() override { return TestObject::addRef(); }
    int32_t release() override { return TestObject::release(); }
    int32_t setHost(IMpUnknown* host) override
    {
        keepHost(host);
        return MP_OK;
    }
};

class PanelLike : public TestObject {
public:
    PanelLike() : TestObject(testkit::kPanelLike) {}
};

class ThrowsInConstructor : public TestObject {
public:
    // The throw comes after TestObject is built, so its destructor runs and the exception escapes
    // the creator.
    ThrowsInConstructor() : TestObject(0) { throw std::runtime_error("creator fails"); }
};

class ThrowsInSetHost : public ProcessorLike {
public:
    int32_t setHost(IMpUnknown* host) override
    {
        // keepHost runs before the throw, so the object already counts one setHost call and holds
        // the host when it fails.
        ProcessorLike::setHost(host);
        throw std::runtime_error("setHost fails");
    }
};

// A creator that hands over two references instead of one.
class CountedTwice : public TestObject {
public:
    // With 2, the caller's single release leaves the object alive at count 1.
    CountedTwice() : TestObject(0) { count_ = 2; }
};

IMpUnknown* createNothing() { return nullptr; }

RegisterPlugin<ProcessorLike, TestObject> regDualProcessor(MP_KIND_PROCESSOR, MP_TEXT("Dual"));
RegisterPlugin<PanelLike, TestObject> regDualPanel(MP_KIND_PANEL, MP_TEXT("Dual"));
RegisterPlugin<ThrowsInConstructor, TestObject> regThrows(MP_KIND_PROCESSOR, MP_TEXT("Throws"));
RegisterPlugin<ThrowsInSetHost, TestObject> regThrowsInSetHost(MP_KIND_PROCESSOR, MP_TEXT("ThrowsInSetHost"));
RegisterPlugin<CountedTwice, TestObject> regCountedTwice(MP_KIND_PROCESSOR, MP_TEXT("CountedTwice"));
// The comma expression calls addCreator during static initialisation and discards its result,
// leaving a bool behind.
const bool regNull = (factoryInstance()->addCreator(MP_KIND_PROCESSOR, MP_TEXT("Null"), &createNothing), true);
const bool regNullCreator = (factoryInstance()->addCreator(MP_KIND_PROCESSOR, MP_TEXT("NoCreator"), nullptr), true);

} // namespace
