// A library of the author's own that a module links against and that is not installed beside
// it: the module cannot load where the helper is missing.

#if defined(_WIN32)
#define PM_HELPER_EXPORT __declspec(dllexport)
#else
#define PM_HELPER_EXPORT __attribute__((visibility("default")))
#endif

extern "C" PM_HELPER_EXPORT float pmMissingHelperGain()
{
    return 0.5f;
}
