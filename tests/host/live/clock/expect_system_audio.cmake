# pmhost play through the system's audio (the Windows build under Wine, whose audio driver plays
# into a null sink of a sound server the test started): the default device is WASAPI's, the
# take of a patch whose output depends only on the sample is the offline run's, nothing is
# allocated in the callback, and devices are chosen by number and name.
#
# -DPROGRAM=pmhost -DEMULATOR=... -DMODULES=<folder with Sievelet.pmx> -DWORK=<scratch folder>

set(failures "")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY ${MODULES}/Sievelet.pmx ${MODULES}/Sievelet.xml DESTINATION ${WORK})

include(${CMAKE_CURRENT_LIST_DIR}/play_run.cmake)

file(WRITE ${WORK}/router.toml [=[
[settings]
rate = 48000
block = 64
seconds = 1

[modules]
sievelet = "Sievelet.pmx"

[[instance]]
name = "router"
module = "sievelet"
kind = "processor"

[[input]]
to = "router.audioIn"
signal = "sine:440:0.5"

[[event]]
sample = 7000
to = "router.midiIn"
midi = "91 3C 64"

[[record]]
from = "router.audioOut1"
file = "out1.wav"

[[record]]
from = "router.audioOut2"
file = "out2.wav"
]=])

pmhost(status text play --list-devices)
check(list 0 "[0-9]+: [^\n]* - WASAPI, 2 channels at 48000 Hz \\(default\\)" "${status}" "${text}")

pmhost(status text play router.toml --seconds 1 --record live)
check(play 0 "playing router.toml on the audio device \"[^\"]+\" \\(WASAPI, shared mode\\): 48000 Hz, 512 frames per block.*played 48000 samples \\(1 s\\) at 48000 Hz in blocks of 512; played the seconds asked for.*  0 heap allocations in the process callback" "${status}" "${text}")
pmhost(status text patch router.toml -o offline)
foreach(file out1.wav out2.wav)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/live/${file} ${WORK}/offline/${file}
                  RESULT_VARIABLE differ)
  if(differ)
    string(APPEND failures "\nplay: live/${file} differs from offline/${file}\n")
  endif()
endforeach()

# The null sink by (a part of) its name, of the WASAPI devices; a number that is no device.
pmhost(status text play router.toml --seconds 0.3 --device "null output")
check(by_name 0 "on the audio device \"Null Output\" \\(WASAPI, shared mode\\)" "${status}" "${text}")
pmhost(status text play router.toml --seconds 0.3 --device 999)
check(bad_number 1 "--device 999: no output device has that number; there are:\n  [0-9]+: " "${status}" "${text}")

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
