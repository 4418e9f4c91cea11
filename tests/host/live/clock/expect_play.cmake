# pmhost play on the device-free clock, run against the built pmhost (under EMULATOR when given).
# Every case runs; the failures are listed together.
#
# -DPROGRAM=pmhost -DEMULATOR=... -DMODULES=<folder with Sievelet.pmx and the demo's modules>
# -DTEST_MODULES=<folder with LiveHostile.pmx> -DWORK=<scratch folder> -DWINDOWS=1|0

set(failures "")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
foreach(file ${MODULES}/Sievelet.pmx ${MODULES}/Sievelet.xml ${TEST_MODULES}/LiveHostile.pmx
             ${TEST_MODULES}/LiveHostile.xml)
  file(COPY ${file} DESTINATION ${WORK})
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/play_run.cmake)

# A Sievelet routing a tone by the channel of timed MIDI messages: nothing of it depends on when
# the clock's cycles run, so the take is the offline run's, sample for sample.
file(WRITE ${WORK}/router.toml [=[
[settings]
rate = 48000
block = 64
seconds = 0.5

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
sample = 4000
to = "router.midiIn"
midi = "91 3C 64"

[[event]]
sample = 15000
to = "router.midiIn"
midi = "92 3C 64"

[[record]]
from = "router.audioOut1"
file = "out1.wav"

[[record]]
from = "router.audioOut2"
file = "out2.wav"

[[record]]
from = "router.audioOut3"
file = "out3.wav"
]=])

pmhost(status text play router.toml --device none --seconds 0.5 --record live)
check(take 0 "on the device-free clock.*played 24000 samples \\(0.5 s\\) at 48000 Hz in blocks of 64; played the seconds asked for.*  0 heap allocations in the process callback.*live[/\\]out3.wav" "${status}" "${text}")
pmhost(status text patch router.toml -o offline)
check(offline 0 "24000 samples" "${status}" "${text}")
foreach(file out1.wav out2.wav out3.wav events.jsonl)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/live/${file} ${WORK}/offline/${file}
                  RESULT_VARIABLE differ)
  if(differ)
    string(APPEND failures "\ntake: live/${file} differs from offline/${file}\n")
  endif()
endforeach()

# The demo, its panels' scripts run without windows; its modules found beside pmhost.
pmhost(status text play --demo --device none --no-windows --seconds 1 --record demo)
check(demo 0 "panels without windows: their scripts run.*played 48000 samples.*  0 heap allocations in the process callback.*demo[/\\]mix.wav" "${status}" "${text}")
if(EXISTS ${WORK}/demo/mix.wav)
  file(SIZE ${WORK}/demo/mix.wav size)
  if(size LESS 190000)
    string(APPEND failures "\ndemo: mix.wav holds ${size} bytes, less than a second of samples\n")
  endif()
endif()

pmhost(status text play --list-devices)
check(list 0 "none: the device-free clock" "${status}" "${text}")

# A processor that crashes in process is named, and the take stays readable.
file(WRITE ${WORK}/crash.toml [=[
[settings]
rate = 48000
block = 64

[modules]
hostile = "LiveHostile.pmx"

[[instance]]
name = "victim"
module = "hostile"
class = "Crasher"
kind = "processor"

[[event]]
at = 0.3
to = "victim.trigger"
value = true

[[record]]
from = "victim.audioOut"
file = "steady.wav"
]=])
pmhost(status text play crash.toml --device none --record crashed)
check(crash crash "pmhost: the processor \"victim\" \\(class \"Crasher\" of LiveHostile.pmx\\) crashed in process \\(.*pmhost: the take's WAV headers now cover what was written" "${status}" "${text}")

# A processor that never returns: the main thread ends the run after 2 s with exit status 1.
file(READ ${WORK}/crash.toml stall)
string(REPLACE "Crasher" "Staller" stall "${stall}")
file(WRITE ${WORK}/stall.toml "${stall}")
pmhost(status text play stall.toml --device none --record stalled)
check(stall 1 "pmhost: the processor \"victim\" \\(class \"Staller\" of LiveHostile.pmx\\) has not returned from process for 2 s.*the run is abandoned" "${status}" "${text}")

# The allocation counter watches the callback: a processor that allocates in process is seen.
string(REPLACE "Staller" "Allocator" allocating "${stall}")
string(REPLACE "at = 0.3" "at = 0.1" allocating "${allocating}")
file(WRITE ${WORK}/allocating.toml "${allocating}")
pmhost(status text play allocating.toml --device none --seconds 0.3)
check(allocations 0 "  [1-9][0-9]* heap allocations in the process callback" "${status}" "${text}")

# The help says what this build plays through.
pmhost(status text play --help)
if(WINDOWS)
  check(help 0 "shared-mode audio.*--device.*--list-devices.*JACK only" "${status}" "${text}")
else()
  check(help 0 "JACK server.*--device.*--list-devices" "${status}" "${text}")
endif()

if(WINDOWS)
  # No audio service runs here: the default device is not there, and says what to do.
  pmhost(status text play router.toml --seconds 0.5)
  check(no_device 1 "no audio output device: .*--device none" "${status}" "${text}")
  pmhost(status text play router.toml --device "no such device" --seconds 0.5)
  check(unknown_device 1 "no audio output device|no output device has that name" "${status}" "${text}")
  foreach(option --server=x --no-connect)
    pmhost(status text play router.toml --device none --seconds 0.5 ${option})
    check(refused${option} 1 "in the Windows build" "${status}" "${text}")
  endforeach()
else()
  pmhost(status text play router.toml --device nothing --seconds 0.5)
  check(unknown_device 1 "this build plays through a JACK server .* or on the device-free clock \\(--device none\\)" "${status}" "${text}")
  pmhost(status text play router.toml --device none --server x --seconds 0.5)
  check(server_with_clock 1 "--server names a JACK server" "${status}" "${text}")
endif()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
