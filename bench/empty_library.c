/* A shared library with nothing in it: what loading any library costs. */
int pm_bench_empty_library_marker;
