#pragma once
// Loads a module file the way the real host does: through its one export and the binary
// contract only. One ModuleLibrary per loaded file; unloading happens on destruction, after
// which nothing created from it may be used.
//
// Lifetime: every object created from the library must be released before the library goes.
// The library itself may outlive the module's exit handlers (held in static storage until
// process exit): it holds no reference to the factory, which those handlers delete, and its
// destructor only closes the library. Creating objects once exit handlers have run is not
// allowed.

#include <filesystem>
#include <memory>
#include <string>

#include "abi/core.h"
#include "core/ref.h"
#include "core/text.h"

namespace pmhost {

struct KitInfo {
    int32_t version = 0;
    std::u16string text;
};

struct CreateResult {
    int32_t code = abi::kFail;
    // The object's interface for the kind (IMpPlugin2 for processors, the primary part for
    // panels), owning the one reference the factory handed over.
    Ref<abi::IMpUnknown> object;
};

class ModuleLibrary {
public:
    // Checks the file first (checkModuleFile: format, size, export). Throws HostError naming
    // the file and the cause: missing file, not a loadable library, cut short, no MP_GetFactory, or a factory that answers neither IMpFactory2 nor IMpFactory.
    static std::unique_ptr<ModuleLibrary> load(const std::filesystem::path& file);
    ~ModuleLibrary();
    ModuleLibrary(const ModuleLibrary&) = delete;
    ModuleLibrary& operator=(const ModuleLibrary&) = delete;

    const std::filesystem::path& file() const { return file_; }
    abi::IMpFactory* factory() const { return factory_; }
    // Null when the factory answers only IMpFactory.
    abi::IMpFactory2* factory2() const { return factory2_; }

    KitInfo kitInfo() const;
    // The loader's handle of the library (HMODULE on Windows, the dlopen handle elsewhere).
    void* nativeHandle() const { return handle_; }

    // create (IMpFactory2); falls back to createAndAttach with no host on an older factory.
    CreateResult create(const std::u16string& identifier, int32_t kind) const;
    CreateResult createAndAttach(const std::u16string& identifier, int32_t kind,
                                 abi::IMpUnknown* host) const;
    // Like create, but throws HostError with a clear cause when the code is not 0.
    Ref<abi::IMpUnknown> createOrThrow(const std::u16string& identifier, int32_t kind) const;

    // While one of these lives on a thread, libraries whose ModuleLibrary goes on that thread
    // are unloaded when it goes instead: an exception a module threw (its type information and
    // destructor lie in the module) can then still be caught and read after the stack that held
    // the library has unwound. Nest freely.
    class UnloadLater {
    public:
        UnloadLater();
        ~UnloadLater();
        UnloadLater(const UnloadLater&) = delete;
        UnloadLater& operator=(const UnloadLater&) = delete;
    };

private:
    ModuleLibrary() = default;

    std::filesystem::path file_;
    void* handle_ = nullptr;
    abi::IMpFactory* factory_ = nullptr;
    abi::IMpFactory2* factory2_ = nullptr;
};

} // namespace pmhost
