/*
 * Loads a module library through the platform loader after checking the file, takes its factory
 * from the one exported function, and creates objects through that factory. load checks the file,
 * opens it by absolute path, calls MP_GetFactory, and keeps IMpFactory2 when it is offered,
 * otherwise IMpFactory, holding no reference to either. Unloads go through a per-thread queue:
 * while an UnloadLater lives on the thread, the handles of destroyed libraries are kept and closed
 * when the outermost guard goes. On Windows, a load that fails for a missing dependency is
 * explained by walking the import directories.
 */
#include "core/module_library.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "core/export_table.h"
#include "core/host_error.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace pmhost {

namespace {

std::string describe(const std::filesystem::path& file)
{
    return file.string();
}

#if defined(_WIN32)
// Builds the system message for GetLastError, cuts trailing line breaks and spaces, and appends
// the numeric code; when no message is produced only the code remains.
std::string lastErrorText()
{
    const DWORD code = GetLastError();
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::u16string text(reinterpret_cast<const char16_t*>(buffer), n);
    LocalFree(buffer);
    while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r' || text.back() == u' '))
        text.pop_back();
    return narrow(text) + " (error " + std::to_string(code) + ")";
}

// Lowers the characters of text but not those of prefix, so prefix must be written in lowercase; a
// text shorter than prefix does not match.
bool startsWithNoCase(const std::string& text, const char* prefix)
{
    for (size_t i = 0; prefix[i]; ++i)
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

// Where the loader would find library `name` for a module in `folder`: beside the module, or on
// its search path (the system folders, PATH). Empty when it is nowhere.
std::filesystem::path findLibrary(const std::filesystem::path& folder, const std::string& name)
{
    // The module's own folder is tried first, then SearchPathW's search order; a result that does
    // not fit in MAX_PATH counts as not found.
    std::error_code ec;
    if (std::filesystem::is_regular_file(folder / name, ec))
        return folder / name;
    const std::wstring wide = std::filesystem::path(name).wstring();
    wchar_t found[MAX_PATH];
    const DWORD n = SearchPathW(nullptr, wide.c_str(), nullptr, MAX_PATH, found, nullptr);
    if (n == 0 || n >= MAX_PATH)
        return {};
    return std::filesystem::path(found);
}

// Compares the file's folder with the system folder ordinally, ignoring case. Only the system
// folder itself matches, not a folder inside it.
bool inSystemFolder(const std::filesystem::path& file)
{
    wchar_t system[MAX_PATH];
    const UINT n = GetSystemDirectoryW(system, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return false;
    const std::wstring folder = file.parent_path().wstring();
    return CompareStringOrdinal(folder.c_str(), static_cast<int>(folder.size()), system, static_cast<int>(n), TRUE) ==
           CSTR_EQUAL;
}

// What error 126 ("module not found") means for a module file that is there: a library it
// imports (or one those import) that the loader finds nowhere, as far as the import
// directories say. API sets (api-ms-*, ext-ms-*) are the system's to resolve and never named.
std::string missingLibraries(const std::filesystem::path& module)
{
    // Walks the import graph depth-first through pending, starting with the module at depth 0.
    // Each name is handled once, compared in lowercase through seen. A name found nowhere is
    // recorded; a found one is followed when it lies outside the system folder and its depth is
    // below 3. A file whose imports cannot be read is skipped.
    const std::filesystem::path folder = module.parent_path();
    std::vector<std::string> missing;
    std::vector<std::string> seen;
    std::vector<std::pair<std::filesystem::path, int>> pending{{module, 0}};
    while (!pending.empty()) {
        const auto [file, depth] = pending.back();
        pending.pop_back();
        std::vector<std::string> imports;
        try {
            imports = readPeImports(file);
        } catch (const HostError&) {
            continue;
        }
        for (const std::string& name : imports) {
            std::string key = name;
            for (char& c : key)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (startsWithNoCase(key, "api-ms-") || startsWithNoCase(key, "ext-ms-") ||
                std::find(seen.begin(), seen.end(), key) != seen.end())
                continue;
            seen.push_back(key);
            const std::filesystem::path found = findLibrary(folder, name);
            if (found.empty())
                missing.push_back(name + (depth == 0 ? "" : " (needed by " + file.filename().string() + ")"));
            else if (depth < 3 && !inSystemFolder(found))
                pending.push_back({found, depth + 1});
        }
    }
    if (missing.empty())
        return {};
    // Names are joined with commas after a singular or plural lead-in, and the advice follows.
    std::string text = missing.size() == 1 ? "; the missing library: " : "; the missing libraries: ";
    for (size_t i = 0; i < missing.size(); ++i)
        text += (i ? ", " : "") + missing[i];
    return text + ", found neither beside the module nor on the search path (PATH): put it beside the module, or "
                  "link it statically";
}

void* openLibrary(const std::filesystem::path& file, std::string& error)
{
    HMODULE h = LoadLibraryW(file.wstring().c_str());
    if (!h) {
        const DWORD code = GetLastError();
        error = lastErrorText();
        // Only ERROR_MOD_NOT_FOUND adds the dependency search; other errors keep the system text
        // alone.
        if (code == ERROR_MOD_NOT_FOUND)
            error += missingLibraries(file);
    }
    return h;
}
void* findSymbol(void* handle, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void closeLibrary(void* handle)
{
    FreeLibrary(static_cast<HMODULE>(handle));
}
#else
void* openLibrary(const std::filesystem::path& file, std::string& error)
{
    // RTLD_NOW resolves every symbol at load, so a missing one fails here rather than at first
    // call; RTLD_LOCAL keeps the module's symbols out of the global namespace.
    void* h = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* text = dlerror();
        error = text ? text : "unknown loader error";
    }
    return h;
}
void* findSymbol(void* handle, const char* name)
{
    return dlsym(handle, name);
}
void closeLibrary(void* handle)
{
    dlclose(handle);
}
#endif

} // namespace

std::unique_ptr<ModuleLibrary> ModuleLibrary::load(const std::filesystem::path& file)
{
    std::error_code ec;
    // Passing ec keeps these checks from throwing; on an error they answer false and the file is
    // refused.
    if (!std::filesystem::exists(file, ec))
        throw HostError(describe(file) + ": no such file");
    if (!std::filesystem::is_regular_file(file, ec))
        throw HostError(describe(file) + ": not a regular file");

    // Before the system loader maps it: a file cut short would fault once touched.
    checkModuleFile(file);

    // A relative path is made absolute so the loader never searches its own paths for it.
    const std::filesystem::path absolute = std::filesystem::absolute(file, ec);
    std::string error;
    // If absolute failed, ec is set and the path is used as given.
    void* handle = openLibrary(ec ? file : absolute, error);
    if (!handle)
        throw HostError(describe(file) + ": not a loadable module library: " + error);

    std::unique_ptr<ModuleLibrary> lib(new ModuleLibrary());
    lib->file_ = file;
    // handle_ is set before any later throw, so a failure below still closes the library through
    // the unique_ptr's destructor.
    lib->handle_ = handle;

    auto getFactory = reinterpret_cast<abi::GetFactoryFunction>(findSymbol(handle, "MP_GetFactory"));
    if (!getFactory)
        throw HostError(describe(file) + ": the library does not export MP_GetFactory");

    void* unknown = nullptr;
    // Both the code and the pointer are checked; a success that returns no object counts as a
    // failure too.
    const int32_t code = getFactory(&unknown);
    if (code != abi::kOk || !unknown)
        throw HostError(describe(file) + ": MP_GetFactory failed with code " + std::to_string(code));

    auto* factoryUnknown = static_cast<abi::IMpUnknown*>(unknown);
    void* iface = nullptr;
    // IMpFactory2 is asked for first, and factory_ points at the same object so that IMpFactory
    // calls work with either factory.
    if (factoryUnknown->queryInterface(abi::kIMpFactory2, &iface) == abi::kOk && iface) {
        lib->factory2_ = static_cast<abi::IMpFactory2*>(iface);
        lib->factory_ = lib->factory2_;
    } else if (factoryUnknown->queryInterface(abi::kIMpFactory, &iface) == abi::kOk && iface) {
        lib->factory_ = static_cast<abi::IMpFactory*>(iface);
    } else {
        factoryUnknown->release();
        throw HostError(describe(file) + ": the factory answers neither IMpFactory2 nor IMpFactory");
    }
    // Releases the reference that MP_GetFactory handed out; the queryInterface reference is
    // released just below.
    factoryUnknown->release();
    // The factory is not counted: it lives until the library's exit handlers delete it, and
    // those may run before this object goes (at process exit, when it is held in static
    // storage). So no reference is kept, and the destructor never calls the factory.
    lib->factory_->release();
    return lib;
}

namespace {

// holders counts the UnloadLater objects alive on the thread, and handles lists the libraries
// whose ModuleLibrary went in the meantime.
struct DeferredUnloads {
    int holders = 0;
    std::vector<void*> handles;
};

DeferredUnloads& deferredUnloads()
{
    // thread_local, so each thread defers only its own unloads.
    thread_local DeferredUnloads deferred;
    return deferred;
}

} // namespace

ModuleLibrary::UnloadLater::UnloadLater()
{
    DeferredUnloads& d = deferredUnloads();
    ++d.holders;
    d.handles.reserve(16); // a destructor on an unwinding stack should not need to allocate
}

ModuleLibrary::UnloadLater::~UnloadLater()
{
    DeferredUnloads& d = deferredUnloads();
    // Only the outermost guard unloads; inner guards just count down.
    if (--d.holders > 0)
        return;
    // In the reverse order of their release, as they would have gone.
    while (!d.handles.empty()) {
        closeLibrary(d.handles.back());
        d.handles.pop_back();
    }
}

ModuleLibrary::~ModuleLibrary()
{
    if (!handle_)
        return;
    DeferredUnloads& d = deferredUnloads();
    // While a guard lives on this thread the close is postponed; otherwise the library is closed
    // at once.
    if (d.holders > 0)
        d.handles.push_back(handle_);
    else
        closeLibrary(handle_);
}

KitInfo ModuleLibrary::kitInfo() const
{
    KitInfo info;
    // The buffer is zeroed so the text is terminated even if the factory writes none. The text is
    // taken only when the call answers kOk, while version keeps whatever the call wrote, or 0.
    char16_t text[256] = {};
    if (factory_->getKitInfo(&info.version, 256, text) == abi::kOk)
        info.text = text;
    return info;
}

CreateResult ModuleLibrary::create(const std::u16string& identifier, int32_t kind) const
{
    // With only IMpFactory available, creating means createAndAttach with no host.
    if (!factory2_)
        return createAndAttach(identifier, kind, nullptr);
    CreateResult result;
    void* object = nullptr;
    result.code = factory2_->create(identifier.c_str(), kind, &object);
    // The result owns the one reference the factory handed over.
    result.object = Ref<abi::IMpUnknown>::adopt(static_cast<abi::IMpUnknown*>(object));
    return result;
}

CreateResult ModuleLibrary::createAndAttach(const std::u16string& identifier, int32_t kind,
                                            abi::IMpUnknown* host) const
{
    CreateResult result;
    void* object = nullptr;
    result.code = factory_->createAndAttach(identifier.c_str(), kind, host, &object);
    result.object = Ref<abi::IMpUnknown>::adopt(static_cast<abi::IMpUnknown*>(object));
    return result;
}

Ref<abi::IMpUnknown> ModuleLibrary::createOrThrow(const std::u16string& identifier, int32_t kind) const
{
    CreateResult r = create(identifier, kind);
    // The message prefix names the file, the class identifier narrowed to 8-bit text, and the
    // kind.
    const std::string what = describe(file_) + ": class \"" + narrow(identifier) + "\" of kind " +
                             std::to_string(kind);
    // kNotSupported is reported as not registered, any other nonzero code as a creation failure,
    // and a success without an object separately.
    if (r.code == abi::kNotSupported)
        throw HostError(what + " is not registered (result -2)");
    if (r.code != abi::kOk)
        throw HostError(what + " failed to create (result " + std::to_string(r.code) + ")");
    if (!r.object)
        throw HostError(what + " created no object");
    return std::move(r.object);
}

} // namespace pmhost
