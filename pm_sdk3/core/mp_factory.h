#pragma once
// The module's registry of plug-in classes and the factory the host creates them through.

#include <map>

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

    // Registers a class; the first registration of a key wins, later ones are ignored.
    // Called during static initialisation of the module only.
    void addCreator(int32_t kind, const WideChar* identifier, CreatorFunction creator);

private:
    CreatorFunction find(const WideChar* identifier, int32_t kind) const;
    IMpUnknown* createChecked(CreatorFunction creator);

    std::map<RegistryKey, CreatorFunction> registry_;
};

// The module's single factory, created on first use; the module's exit handler deletes it.
MpFactory* factoryInstance();

// The framework's version number and build text, as getKitInfo reports them.
inline constexpr int32_t kitVersion = 30800;
const WideChar* kitText();

// Registers a class from a static initialiser:
//   static RegisterPlugin<MyPanel, IMpUserInterface2> reg(MP_KIND_PANEL, MP_TEXT("Name"));
// `Interface` is the one the kind requires: IMpPlugin2 for processors (kind 0), the primary
// interface for panels.
template <typename Plugin, typename Interface>
struct RegisterPlugin {
    RegisterPlugin(int32_t kind, const WideChar* identifier)
    {
        factoryInstance()->addCreator(kind, identifier, &create);
    }
    static IMpUnknown* create()
    {
        return static_cast<Interface*>(new Plugin());
    }
};

} // namespace pmi
