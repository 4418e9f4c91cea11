# The audio I/O library of the Windows build's live play, compiled from the sources of the very
# version Debian ships: its common core and two of its Windows host APIs, WASAPI (the shared-mode
# audio engine, chosen first) and MME (the older wave API, which every Windows and Wine has).
# DirectSound, ASIO and WDM-KS are left out: the first two need SDKs Debian does not ship, and
# exclusive kernel streaming is no way to share a device with the rest of the desktop.
# Installs lib/libportaudio.a and its headers <portaudio.h> and <pa_win_wasapi.h>.
set(pa ${PM_SOURCES}/portaudio/src)
add_library(portaudio STATIC
  ${pa}/common/pa_allocation.c ${pa}/common/pa_converters.c ${pa}/common/pa_cpuload.c
  ${pa}/common/pa_debugprint.c ${pa}/common/pa_dither.c ${pa}/common/pa_front.c
  ${pa}/common/pa_process.c ${pa}/common/pa_ringbuffer.c ${pa}/common/pa_stream.c
  ${pa}/common/pa_trace.c
  ${pa}/os/win/pa_win_coinitialize.c ${pa}/os/win/pa_win_hostapis.c ${pa}/os/win/pa_win_util.c
  ${pa}/os/win/pa_win_waveformat.c
  ${pa}/hostapi/wasapi/pa_win_wasapi.c ${pa}/hostapi/wmme/pa_win_wmme.c)
target_compile_definitions(portaudio PRIVATE PA_USE_WASAPI=1 PA_USE_WMME=1 PA_USE_DS=0 PA_USE_WDMKS=0
                           PA_USE_ASIO=0 PA_USE_SKELETON=0)
# Its own warnings are not ours to mend.
target_compile_options(portaudio PRIVATE -w)
set_source_files_properties(${pa}/hostapi/wasapi/pa_win_wasapi.c PROPERTIES
                            COMPILE_OPTIONS "-include;${CMAKE_CURRENT_LIST_DIR}/portaudio-mingw.h")
target_include_directories(portaudio PRIVATE ${pa}/common ${pa}/os/win ${PM_SOURCES}/portaudio/include)
install(TARGETS portaudio ARCHIVE DESTINATION lib)
install(DIRECTORY ${PM_SOURCES}/portaudio/include/ DESTINATION include/portaudio)
