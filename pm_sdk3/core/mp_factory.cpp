#include "mp_factory.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "mp_string.h"
#include <string_view>

namespace pmi {

namespace {

MpFactory* factory = nullptr;

// Runs when the module is unloaded or the process ends.
void destroyFactory()
{
    delete factoryInstance();
    factory = nullptr;
}

#define MP_STRINGIFY2(x) MP_TEXT(#x)
#define MP_STRINGIFY(x) MP_STRINGIFY2(x)

#if defined(_MSC_VER)
#define MP_COMPILER_VERSION _MSC_VER
#else
// major * 100 + minor, the same form as the Windows compiler's own version number.
#define MP_COMPILER_VERSION MP_GCC_VERSION_NUMBER
#endif

#if defined(NDEBUG)
#define MP_BUILD_SUFFIX MP_TEXT(" (Release)")
#else
#define MP_BUILD_SUFFIX MP_TEXT(" (Debug)")
#endif

} // namespace

bool RegistryKey::operator<(const RegistryKey& other) const noexcept
{
    if (kind != other.kind)
        return kind < other.kind;
    // WideChar is unsigned 16-bit on every platform, so this compares code units as unsigned.
    return identifier < other.identifier;
}

MpFactory* factoryInstance()
{
    if (!factory) {
        factory = new MpFactory();
        // Registered before the first class is, so it runs after every other handler.
        std::atexit(destroyFactory);
    }
    return factory;
}

int32_t MpFactory::queryInterface(const MpGuid& iid, void** returnInterface)
{
    if (iid == IID_IMpFactory2 || iid == IID_IMpFactory || iid == IID_IMpUnknown) {
        *returnInterface = static_cast<IMpFactory2*>(this);
        addRef();
        return MP_OK;
    }
    *returnInterface = nullptr;
    return MP_NOSUPPORT;
}

void stopOnDuplicateRegistration(int32_t kind, const WideChar* identifier)
{
    const char* kindName = kind == MP_KIND_PROCESSOR ? "processor" : kind == MP_KIND_PANEL ? "panel" : "kind";
    std::fprintf(stderr,
                 "Assertion failed: class registered twice under one identifier and kind: %s \"%s\" (kind %d)\n",
                 kindName, pmi_sdk::wideToUtf8(identifier ? WideString(identifier) : WideString()).c_str(),
                 static_cast<int>(kind));
    std::fflush(stderr);
    std::abort();
}

bool MpFactory::addCreator(int32_t kind, const WideChar* identifier, CreatorFunction creator)
{
    RegistryKey key{kind, identifier};
    if (refused_.count(key))
        return false; // a third registration: the key stays refused
    auto [it, inserted] = registry_.insert({key, creator});
    if (!inserted) {
#if !defined(NDEBUG)
        stopOnDuplicateRegistration(kind, identifier);
#endif
        registry_.erase(it);
        refused_.insert(std::move(key));
    }
    return inserted;
}

CreatorFunction MpFactory::find(const WideChar* identifier, int32_t kind) const
{
    if (!identifier)
        return nullptr;
    auto it = registry_.find(RegistryKey{kind, identifier});
    return it == registry_.end() ? nullptr : it->second;
}

bool MpFactory::refused(const WideChar* identifier, int32_t kind) const
{
    return identifier && !refused_.empty() && refused_.count(RegistryKey{kind, identifier}) > 0;
}

IMpUnknown* MpFactory::createChecked(CreatorFunction creator)
{
    IMpUnknown* object = creator();
#if !defined(NDEBUG)
    if (object) {
        object->addRef();
        [[maybe_unused]] int32_t refcount = object->release();
        MP_ASSERT(refcount == 1);
    }
#endif
    return object;
}

int32_t MpFactory::createAndAttach(const WideChar* identifier, int32_t kind, IMpUnknown* host,
                                   void** returnObject)
{
    *returnObject = nullptr;
    CreatorFunction creator = find(identifier, kind);
    if (!creator)
        return refused(identifier, kind) ? MP_FAIL : MP_NOSUPPORT;
    IMpUnknown* object = nullptr;
    try {
        object = createChecked(creator);
        *returnObject = object;
        // A type check on the object itself, not a queryInterface call. A host the object
        // refuses (-1) fails the creation as an exception does.
        if (auto* legacy = dynamic_cast<IMpLegacyInitialization*>(object)) {
            if (legacy->setHost(host) == MP_FAIL) {
                object->release();
                *returnObject = nullptr;
                return MP_FAIL;
            }
        }
        return MP_OK;
    } catch (...) {
        // A failure hands the host no object: the one created is released, not left behind.
        if (object)
            object->release();
        *returnObject = nullptr;
        return MP_FAIL;
    }
}

int32_t MpFactory::create(const WideChar* identifier, int32_t kind, void** returnObject)
{
    *returnObject = nullptr;
    CreatorFunction creator = find(identifier, kind);
    if (!creator)
        return refused(identifier, kind) ? MP_FAIL : MP_NOSUPPORT;
    try {
        *returnObject = createChecked(creator);
        return MP_OK;
    } catch (...) {
        return MP_FAIL;
    }
}

const WideChar* kitText()
{
    return MP_TEXT("MS Compiler V") MP_STRINGIFY(MP_COMPILER_VERSION) MP_BUILD_SUFFIX;
}

int32_t MpFactory::getKitInfo(int32_t* returnVersion, int32_t maxChars, WideChar* returnText)
{
    *returnVersion = kitVersion;
    if (maxChars < 1 || !returnText)
        return MP_FAIL;
    const WideChar* moduleText = MP_TEXT("MS Compiler V") MP_STRINGIFY(MP_COMPILER_VERSION) MP_TEXT(" (Debug)");
    const std::basic_string_view<WideChar> text = checkingCode_ ? moduleText : kitText();
    const size_t copied = std::min<size_t>(text.size(), static_cast<size_t>(maxChars) - 1);
    std::copy_n(text.data(), copied, returnText);
    returnText[copied] = 0;
    return copied == text.size() ? MP_OK : MP_FAIL; // a shortened text is reported
}

} // namespace pmi
