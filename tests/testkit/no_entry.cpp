// A shared library that exports something, but not the module entry point.
#if defined(_WIN32)
extern "C" __declspec(dllexport) int notTheEntryPoint() { return 0; }
#else
extern "C" __attribute__((visibility("default"))) int notTheEntryPoint() { return 0; }
#endif
