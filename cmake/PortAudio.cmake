# The audio I/O library of the Windows build's live play, compiled from the sources of the very
# version Debian ships (scripts/deps unpacks them into build/sources/portaudio): its common core
# and two of its Windows host APIs, WASAPI (the shared-mode audio engine, chosen first) and MME
# (the older wave API, which every Windows and Wine has). DirectSound, ASIO and WDM-KS are left
# out: the first two need SDKs Debian does not ship, and exclusive kernel streaming is no way to
# share a device with the rest of the desktop.
#
# Gives the static library pm_portaudio; <portaudio.h> and <pa_win_wasapi.h> through its includes.
set(PM_PORTAUDIO_SOURCE_DIR ${CMAKE_SOURCE_DIR}/build/sources/portaudio CACHE PATH
    "The audio I/O library's sources for the cross build (its whole source tree)")
if(NOT EXISTS ${PM_PORTAUDIO_SOURCE_DIR}/src/common/pa_front.c)
  message(FATAL_ERROR "No audio I/O library sources in ${PM_PORTAUDIO_SOURCE_DIR}: run scripts/deps "
                      "(or make deps) first.")
endif()
set(pa ${PM_PORTAUDIO_SOURCE_DIR}/src)
add_library(pm_portaudio STATIC
  ${pa}/common/pa_allocation.c ${pa}/common/pa_converters.c ${pa}/common/pa_cpuload.c
  ${pa}/common/pa_debugprint.c ${pa}/common/pa_dither.c ${pa}/common/pa_front.c
  ${pa}/common/pa_process.c ${pa}/common/pa_ringbuffer.c ${pa}/common/pa_stream.c
  ${pa}/common/pa_trace.c
  ${pa}/os/win/pa_win_coinitialize.c ${pa}/os/win/pa_win_hostapis.c ${pa}/os/win/pa_win_util.c
  ${pa}/os/win/pa_win_waveformat.c
  ${pa}/hostapi/wasapi/pa_win_wasapi.c ${pa}/hostapi/wmme/pa_win_wmme.c)
target_compile_definitions(pm_portaudio PRIVATE PA_USE_WASAPI=1 PA_USE_WMME=1 PA_USE_DS=0 PA_USE_WDMKS=0
                           PA_USE_ASIO=0 PA_USE_SKELETON=0)
# Its own warnings are not ours to mend.
target_compile_options(pm_portaudio PRIVATE -w)
set_source_files_properties(${pa}/hostapi/wasapi/pa_win_wasapi.c PROPERTIES
                            COMPILE_OPTIONS "-include;${CMAKE_CURRENT_LIST_DIR}/portaudio-mingw.h")
target_include_directories(pm_portaudio PRIVATE ${pa}/common ${pa}/os/win)
target_include_directories(pm_portaudio SYSTEM PUBLIC ${PM_PORTAUDIO_SOURCE_DIR}/include)
target_link_libraries(pm_portaudio PUBLIC winmm ole32 uuid)
unset(pa)
