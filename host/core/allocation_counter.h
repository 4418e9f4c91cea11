#pragma once
// Counts heap allocations made on one thread while that thread is inside a processor's
// `process` call (a Scope is open and no Pause is). Hot paths promise to allocate nothing; the
// runner proves it with this count.
//
// What is seen, by platform:
// - Linux: every allocation through the global operator new family (the host program replaces
//   it, and modules bind to the program's definition), which covers the C++ containers and
//   `new` of the framework and the modules. Plain malloc calls are not seen, except under
//   AddressSanitizer, where the sanitizer's allocator hook counts every malloc, calloc, realloc
//   and operator new.
// - Windows: a module carries its own C++ runtime, so the program's operator new never sees
//   its allocations. watchModule() redirects the module's imports of the C runtime's heap
//   functions (malloc, calloc, realloc, _strdup, ... and HeapAlloc/HeapReAlloc if imported),
//   through which its operator new allocates, to counting forwarders.

#include <cstdint>

namespace pmhost {

class AllocationCounter {
public:
    // Counting on for the calling thread while it lives (nests).
    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        bool previous_;
    };

    // Counting off while it lives: the host's own work inside a processor's calls (recording
    // values, for example) is not the processor's.
    class Pause {
    public:
        Pause();
        ~Pause();
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;

    private:
        bool previous_;
    };

    // Allocations counted on the calling thread so far.
    static uint64_t count();

    // Called for every allocation the mechanisms above see; counts when the thread is counting.
    static void noteAllocation();

    // Windows: redirects the loaded module's heap imports (module handle from the loader) and
    // returns how many import entries now count, counting those redirected before. Elsewhere:
    // returns 0 and does nothing, since the program's operator new already sees the module.
    static int watchModule(void* nativeHandle);

    // One line saying what this build counts, for reports.
    static const char* mechanism();
};

} // namespace pmhost
