#pragma once
// The audio-processing framework: processor bases, the block loop and the audio-side pins.

#include "mp_api_audio.h"
#include "mp_audio_host.h"
#include "mp_audio_pins.h"
#include "mp_audio_plugin.h"
#include "mp_pin_types.h"
#include "mp_sdk_common.h"
