// Sanitizer builds only: the leak reports pmhost suppresses by itself, so that a run by hand
// ends with the program's own exit status, as under ctest.
//
// Fontconfig keeps its configuration and its font caches for the life of the process (Pango
// asks for them through Cairo as soon as a panel draws text) and frees them only in FcFini,
// which Cairo and Pango never call. LeakSanitizer reports those blocks at exit. Only
// allocations made inside libfontconfig are suppressed: a leak of the host, of a module or of
// Cairo and Pango themselves is still reported.

extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
