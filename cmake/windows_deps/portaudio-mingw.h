/* Included before the WASAPI source of the audio I/O library's Windows build (cmake/PortAudio.cmake).
 * Its WASAPI host API declares the Windows audio interfaces itself only for one compiler; the
 * mingw-w64 headers have them all, so they come from there, with the interface and property
 * identifiers defined in this library (INITGUID), as its own code does for that compiler. */
#ifndef PM_PORTAUDIO_MINGW_H
#define PM_PORTAUDIO_MINGW_H
#include <windows.h>
#include <mmreg.h>
#include <avrt.h>
#ifndef COBJMACROS
#define COBJMACROS
#endif
#include <audioclient.h>
#include <endpointvolume.h>
#define INITGUID
#include <guiddef.h>
#include <mmdeviceapi.h>
#include <functiondiscoverykeys_devpkey.h>
#include <devicetopology.h>
#undef INITGUID
/* It uses the min and max of the Windows headers, which the build turns off (NOMINMAX). */
#ifndef min
#define min(a, b) (((a) < (b)) ? (a) : (b))
#endif
#ifndef max
#define max(a, b) (((a) > (b)) ? (a) : (b))
#endif
#endif
