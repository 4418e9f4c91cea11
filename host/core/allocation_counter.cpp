/*
 * Counts heap allocations per thread through one of three platform mechanisms, all ending in
 * noteAllocation(), which adds to a thread-local count only while counting is on. On Windows,
 * watchModule() rewrites a loaded module's import address table so its heap calls pass through
 * counting forwarders to the saved originals. Under AddressSanitizer elsewhere, the sanitizer's
 * malloc hook calls noteAllocation(). Otherwise the program replaces the global operator new and
 * delete family with malloc-based versions that count. Hooks are installed when the first Scope is
 * built, and Scope and Pause save and restore the thread's counting flag.
 */
#include "core/allocation_counter.h"

#include <cstdlib>
#include <cstring>
#include <new>

#if defined(_WIN32)
#include <windows.h>
#elif defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocator hook (declared here: its header is not always installed).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                        void (*onFree)(const volatile void*));
#endif

namespace pmhost {

namespace {

// Plain thread-locals: reading them allocates nothing, so the counting paths below cannot
// recurse into themselves.
thread_local bool counting = false;
// Only this file touches it and nothing resets it, so callers compare two count() readings taken
// around the work.
thread_local uint64_t allocations = 0;

#if !defined(_WIN32) && defined(__SANITIZE_ADDRESS__)
// Counts every allocation of the sanitizer's allocator, including plain malloc calls that the
// operator new path would miss; frees are ignored.
void onSanitizerMalloc(const volatile void*, size_t)
{
    AllocationCounter::noteAllocation();
}
void onSanitizerFree(const volatile void*) {}

void installHooks()
{
    // The function-local static makes the install run once per process, and its initialisation is
    // thread-safe by the language rules; the result is kept only to anchor that one call.
    static const bool installed =
        __sanitizer_install_malloc_and_free_hooks(&onSanitizerMalloc, &onSanitizerFree) != 0;
    (void)installed;
}
#else
void installHooks() {}
#endif

} // namespace

// Saves the thread's current flag so that nested Scopes and Pauses restore it in reverse order as
// they are destroyed.
AllocationCounter::Scope::Scope() : previous_(counting)
{
    installHooks();
    counting = true;
}

AllocationCounter::Scope::~Scope()
{
    counting = previous_;
}

// For example, a Pause inside a Scope turns counting off, and its destructor sets it back to true
// when it ends.
AllocationCounter::Pause::Pause() : previous_(counting)
{
    counting = false;
}

AllocationCounter::Pause::~Pause()
{
    counting = previous_;
}

uint64_t AllocationCounter::count()
{
    return allocations;
}

// Runs inside allocation functions, so it only reads and increments thread-locals and never
// allocates itself.
void AllocationCounter::noteAllocation()
{
    if (counting)
        ++allocations;
}

#if defined(_WIN32)

namespace {

// The module's runtime imports these from its C runtime library (or the system); each is
// redirected to a forwarder that counts and then calls the function the import named.
using MallocFn = void*(__cdecl*)(size_t);
using CallocFn = void*(__cdecl*)(size_t, size_t);
using ReallocFn = void*(__cdecl*)(void*, size_t);
using StrdupFn = char*(__cdecl*)(const char*);
using WcsdupFn = wchar_t*(__cdecl*)(const wchar_t*);
using AlignedMallocFn = void*(__cdecl*)(size_t, size_t);
using AlignedReallocFn = void*(__cdecl*)(void*, size_t, size_t);
using AlignedOffsetMallocFn = void*(__cdecl*)(size_t, size_t, size_t);
using HeapAllocFn = LPVOID(WINAPI*)(HANDLE, DWORD, SIZE_T);
using HeapReAllocFn = LPVOID(WINAPI*)(HANDLE, DWORD, LPVOID, SIZE_T);

// The function each import slot held before redirection, filled the first time watchModule
// redirects that name and null until then; the forwarders call through these.
MallocFn realMalloc;
CallocFn realCalloc;
ReallocFn realRealloc;
StrdupFn realStrdup;
WcsdupFn realWcsdup;
AlignedMallocFn realAlignedMalloc;
AlignedReallocFn realAlignedRealloc;
AlignedOffsetMallocFn realAlignedOffsetMalloc;
HeapAllocFn realHeapAlloc;
HeapReAllocFn realHeapReAlloc;

// Each forwarder counts, then calls the saved original with the same arguments and returns its
// result unchanged.
void* __cdecl countMalloc(size_t n)
{
    AllocationCounter::noteAllocation();
    return realMalloc(n);
}
void* __cdecl countCalloc(size_t n, size_t size)
{
    AllocationCounter::noteAllocation();
    return realCalloc(n, size);
}
void* __cdecl countRealloc(void* p, size_t n)
{
    AllocationCounter::noteAllocation();
    return realRealloc(p, n);
}
char* __cdecl countStrdup(const char* s)
{
    AllocationCounter::noteAllocation();
    return realStrdup(s);
}
wchar_t* __cdecl countWcsdup(const wchar_t* s)
{
    AllocationCounter::noteAllocation();
    return realWcsdup(s);
}
void* __cdecl countAlignedMalloc(size_t n, size_t alignment)
{
    AllocationCounter::noteAllocation();
    return realAlignedMalloc(n, alignment);
}
void* __cdecl countAlignedRealloc(void* p, size_t n, size_t alignment)
{
    AllocationCounter::noteAllocation();
    return realAlignedRealloc(p, n, alignment);
}
void* __cdecl countAlignedOffsetMalloc(size_t n, size_t alignment, size_t offset)
{
    AllocationCounter::noteAllocation();
    return realAlignedOffsetMalloc(n, alignment, offset);
}
LPVOID WINAPI countHeapAlloc(HANDLE heap, DWORD flags, SIZE_T n)
{
    AllocationCounter::noteAllocation();
    return realHeapAlloc(heap, flags, n);
}
LPVOID WINAPI countHeapReAlloc(HANDLE heap, DWORD flags, LPVOID p, SIZE_T n)
{
    AllocationCounter::noteAllocation();
    return realHeapReAlloc(heap, flags, p, n);
}

struct Redirect {
    const char* name;
    void* forwarder;
    void** original;
};

// Only imports with these exact names are redirected; a module that reaches the heap through any
// other import allocates uncounted.
const Redirect redirects[] = {
    {"malloc", reinterpret_cast<void*>(&countMalloc), reinterpret_cast<void**>(&realMalloc)},
    {"calloc", reinterpret_cast<void*>(&countCalloc), reinterpret_cast<void**>(&realCalloc)},
    {"realloc", reinterpret_cast<void*>(&countRealloc), reinterpret_cast<void**>(&realRealloc)},
    {"_strdup", reinterpret_cast<void*>(&countStrdup), reinterpret_cast<void**>(&realStrdup)},
    {"_wcsdup", reinterpret_cast<void*>(&countWcsdup), reinterpret_cast<void**>(&realWcsdup)},
    {"_aligned_malloc", reinterpret_cast<void*>(&countAlignedMalloc),
     reinterpret_cast<void**>(&realAlignedMalloc)},
    {"_aligned_realloc", reinterpret_cast<void*>(&countAlignedRealloc),
     reinterpret_cast<void**>(&realAlignedRealloc)},
    {"_aligned_offset_malloc", reinterpret_cast<void*>(&countAlignedOffsetMalloc),
     reinterpret_cast<void**>(&realAlignedOffsetMalloc)},
    {"HeapAlloc", reinterpret_cast<void*>(&countHeapAlloc), reinterpret_cast<void**>(&realHeapAlloc)},
    {"HeapReAlloc", reinterpret_cast<void*>(&countHeapReAlloc), reinterpret_cast<void**>(&realHeapReAlloc)},
};

// Linear scan of the ten entries, done once for each named import.
const Redirect* findRedirect(const char* name)
{
    for (const Redirect& r : redirects) {
        if (std::strcmp(r.name, name) == 0)
            return &r;
    }
    return nullptr;
}

// Points one import slot at `value`, lifting the page protection for the write.
bool writeSlot(ULONG_PTR* slot, ULONG_PTR value)
{
    DWORD oldProtect = 0;
    // The slot's page may be read-only, so it is made writable just for the one-pointer write; if
    // unprotecting fails, the slot is left untouched and false is returned.
    if (!VirtualProtect(slot, sizeof(*slot), PAGE_READWRITE, &oldProtect))
        return false;
    *slot = value;
    DWORD ignored = 0;
    // The restore's result is ignored because the write has already happened, and the slot counts
    // either way.
    VirtualProtect(slot, sizeof(*slot), oldProtect, &ignored);
    return true;
}

} // namespace

int AllocationCounter::watchModule(void* nativeHandle)
{
    // The module handle is the image's base address, and every RVA below is an offset from it; a
    // null handle watches nothing.
    auto* base = static_cast<uint8_t*>(nativeHandle);
    if (!base)
        return 0;
    // Reaches the NT headers through e_lfanew and then the import directory; a module with no
    // import directory returns 0.
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!dir.VirtualAddress)
        return 0;

    int watched = 0;
    // The import descriptors run until one whose Name is zero; each describes one imported DLL.
    for (auto* imp = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
         imp->Name; ++imp) {
        // Names come from the lookup table when it exists, because the loader fills FirstThunk
        // entries with addresses; names and slots advance together, entry for entry.
        const DWORD namesRva = imp->OriginalFirstThunk ? imp->OriginalFirstThunk : imp->FirstThunk;
        auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + namesRva);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            // Imports by ordinal carry no name to match, so they are skipped.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            const Redirect* r = findRedirect(reinterpret_cast<const char*>(byName->Name));
            if (!r)
                continue;
            auto* slot = reinterpret_cast<ULONG_PTR*>(&slots->u1.Function);
            void* current = reinterpret_cast<void*>(*slot);
            // A second watchModule on the same module finds each slot already at its forwarder,
            // counts it and writes nothing, so repeated calls return the same total.
            if (current == r->forwarder) {
                ++watched; // redirected before
                continue;
            }
            // One forwarder per name: a module bound to another runtime's function of the same
            // name is left alone rather than sent to the wrong one.
            if (*r->original && *r->original != current)
                continue;
            *r->original = current;
            if (writeSlot(slot, reinterpret_cast<ULONG_PTR>(r->forwarder)))
                ++watched;
        }
    }
    // The count of slots now routed through forwarders, across every DLL this module imports from.
    return watched;
}

const char* AllocationCounter::mechanism()
{
    return "Windows: the module's imports of the C runtime's heap functions are counted";
}

#else // not Windows

int AllocationCounter::watchModule(void*)
{
    return 0;
}

const char* AllocationCounter::mechanism()
{
#if defined(__SANITIZE_ADDRESS__)
    return "Linux with AddressSanitizer: every allocation of the sanitizer's allocator is counted";
#else
    return "Linux: every allocation through the global operator new family is counted";
#endif
}

#endif

} // namespace pmhost

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__)

// The program's global allocation functions, which modules bind to as well. They allocate with
// malloc like the standard ones, and count.

namespace {

// Counts before allocating, so a request that loops through the new handler still counts only
// once.
void* allocate(std::size_t n)
{
    pmhost::AllocationCounter::noteAllocation();
    // A zero-byte request must still return a distinct non-null pointer, so it asks for one byte.
    if (n == 0)
        n = 1;
    // Retries after each new_handler call and throws bad_alloc once no handler is installed, as
    // the standard operator new does.
    for (;;) {
        if (void* p = std::malloc(n))
            return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
    }
}

void* allocateAligned(std::size_t n, std::align_val_t alignment)
{
    pmhost::AllocationCounter::noteAllocation();
    const auto align = static_cast<std::size_t>(alignment);
    if (n == 0)
        n = 1;
    for (;;) {
        void* p = nullptr;
        // posix_memalign rejects alignments below sizeof(void*), so smaller ones are raised: for
        // example, alignment 4 on a 64-bit build becomes 8.
        if (posix_memalign(&p, align < sizeof(void*) ? sizeof(void*) : align, n) == 0)
            return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
    }
}

} // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
// The nothrow forms share the counting path and turn bad_alloc, or anything a new handler throws,
// into nullptr.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    try {
        return allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
    try {
        return allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t n, std::align_val_t a) { return allocateAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return allocateAligned(n, a); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try {
        return allocateAligned(n, a);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try {
        return allocateAligned(n, a);
    } catch (...) {
        return nullptr;
    }
}

// Every delete form calls free(), which matches both allocation paths since they use malloc or
// posix_memalign; the size and alignment arguments are not needed.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

#endif
