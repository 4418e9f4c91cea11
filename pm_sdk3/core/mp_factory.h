#pragma once
// The module's registry of plug-in classes and the factory the host creates them through.

#include <map>
#include <set>

#include "mp_api.h"

namespace pmi {

// Allocates one plug-in object with a count of 1 and returns one of its interfaces, or null.
using CreatorFunction = IMpUnknown* (*)();

// (kind, identifier): ordered by kind, then by UTF-16 code units as unsigned 16-bit values.
struct RegistryKey {
    int32_t kind;
    WideString identifier;

    bool operator<(const RegistryKey& other) const noexcept;
};

class MpFactory : public IMpFactory2 {
public:
    // IMpUnknown: answers IMpFactory2, IMpFactory and IMpUnknown with itself; not counted.
    int32_t queryInterface(const MpGuid& iid, void** returnInterface) override;
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }

    // IMpFactory / IMpFactory2
    int32_t createAndAttach(const WideChar* identifier, int32_t kind, IMpUnknown* host,
                            void** returnObject) override;
    int32_t getKitInfo(int32_t* returnVersion, int32_t maxChars, WideChar* returnText) override;
    int32_t create(const WideChar* identifier, int32_t kind, void** returnObject) override;

    virtual ~MpFactory() = default;

    // Registers a class. Called during static initialisation of the module only.
    //
    // A second registration under a key already taken is a programming error: a checking
    // build stops with "class registered twice under one identifier and kind". An optimised
    // build keeps neither class: the order in which static initialisers run differs between
    // platforms and link orders, so "the first one wins" would pick a different class on
    // each. The key is refused instead, the same everywhere: create and createAndAttach
    // answer -1 (failed) with no object, unlike -2 for a key never registered. Returns false
    // for such a second registration.
    bool addCreator(int32_t kind, const WideChar* identifier, CreatorFunction creator);

    // Called by each registration compiled without NDEBUG: the module's own code checks, so
    // the kit text reports " (Debug)" even when this library was built optimised.
    void noteCheckingCode() { checkingCode_ = true; }

private:
    CreatorFunction find(const WideChar* identifier, int32_t kind) const;
    bool refused(const WideChar* identifier, int32_t kind) const;
    IMpUnknown* createChecked(CreatorFunction creator);

    std::map<RegistryKey, CreatorFunction> registry_;
    std::set<RegistryKey> refused_;
    bool checkingCode_ = false;
};

// The module's single factory, created on first use; the module's exit handler deletes it.
MpFactory* factoryInstance();

// The framework's version number, as getKitInfo reports it, and the build text of this
// library: "MS Compiler V<n> (Release)" or "... (Debug)". getKitInfo reports " (Debug)" when
// either this library or a registration compiled into the module checks.
inline constexpr int32_t kitVersion = 30800;
const WideChar* kitText();

// Checking builds: prints "Assertion failed: class registered twice under one identifier and
// kind" with the kind and identifier, then aborts.
[[noreturn]] void stopOnDuplicateRegistration(int32_t kind, const WideChar* identifier);

// Registers a class from a static initialiser:
//   static RegisterPlugin<MyPanel, IMpUserInterface2> reg(MP_KIND_PANEL, MP_TEXT("Name"));
// `Interface` is the one the kind requires: IMpPlugin2 for processors (kind 0), the primary
// interface for panels.
template <typename Plugin, typename Interface>
struct RegisterPlugin {
    RegisterPlugin(int32_t kind, const WideChar* identifier)
    {
#if !defined(NDEBUG)
        // Compiled in the module's own source: its checking state, not the library's.
        factoryInstance()->noteCheckingCode();
#endif
        // Checked here too, so that a checking module stops even on an optimised library.
        [[maybe_unused]] const bool first = factoryInstance()->addCreator(kind, identifier, &create);
#if !defined(NDEBUG)
        if (!first)
            stopOnDuplicateRegistration(kind, identifier);
#endif
    }
    static IMpUnknown* create()
    {
        return static_cast<Interface*>(new Plugin());
    }
};

} // namespace pmi
