# Names in several scripts, run against the built pmhost (under EMULATOR when given): a folder, a
# module, a patch and its recording named in Latin with accents, Greek and CJK (and a character
# beyond the 16-bit range), given on the command line as absolute paths and named inside the
# patch. The module loads, the take and the offline recording come out under their exact names,
# identical, and nothing else is written. Every case runs; the failures are listed together.
#
# -DPROGRAM=pmhost -DEMULATOR=... -DMODULES=<folder with Gain.pmx> -DWORK=<scratch folder>

set(failures "")
file(REMOVE_RECURSE ${WORK})
set(folder "${WORK}/Prüfung Δοκιμή 試験")
set(module "Gäin Ünï")
set(patch "${folder}/Pätch αβγ 日本.toml")
set(take "Äusgabe ü ω 音 𝄞.wav")
file(MAKE_DIRECTORY "${folder}")
file(COPY_FILE ${MODULES}/Gain.pmx "${folder}/${module}.pmx")
file(COPY_FILE ${MODULES}/Gain.xml "${folder}/${module}.xml")
file(WRITE "${patch}" "[settings]\nrate = 48000\nblock = 64\nseconds = 0.1\n\n"
                      "[modules]\ngain = \"${module}.pmx\"\n\n"
                      "[[instance]]\nname = \"g\"\nmodule = \"gain\"\nkind = \"processor\"\n\n"
                      "[[input]]\nto = \"g.audioIn\"\nsignal = \"sine:440\"\n\n"
                      "[[record]]\nfrom = \"g.audioOut\"\nfile = \"${take}\"\n")

function(pmhost result_status result_text)
  set(command ${PROGRAM} ${ARGN})
  if(EMULATOR)
    set(command ${EMULATOR} ${command})
  endif()
  execute_process(COMMAND ${command} WORKING_DIRECTORY ${WORK} OUTPUT_VARIABLE out ERROR_VARIABLE err
                  RESULT_VARIABLE status TIMEOUT 60)
  set(${result_status} "${status}" PARENT_SCOPE)
  set(${result_text} "${out}${err}" PARENT_SCOPE)
endfunction()

# check(NAME STATUS PATTERN TEXT_STATUS TEXT)
function(check name expected pattern status text)
  if(NOT "${status}" STREQUAL "${expected}" OR NOT "${text}" MATCHES "${pattern}")
    set(failures "${failures}\n${name}: exit status ${status} (expected ${expected}), output expected to match \"${pattern}\":\n${text}" PARENT_SCOPE)
  endif()
endfunction()

# written(NAME FOLDER files...): FOLDER holds exactly these files, by their exact names.
function(written name dir)
  file(GLOB found RELATIVE "${dir}" "${dir}/*")
  list(SORT found)
  set(expected ${ARGN})
  list(SORT expected)
  if(NOT "${found}" STREQUAL "${expected}")
    set(failures "${failures}\n${name}: ${dir} holds \"${found}\", expected \"${expected}\"" PARENT_SCOPE)
  endif()
endfunction()

pmhost(status text info "${folder}/${module}.pmx")
check("info" 0 "Gäin Ünï.pmx.*creates: yes" "${status}" "${text}")

set(offline "${WORK}/Ausgänge Έξοδοι 出力")
pmhost(status text patch "${patch}" --out "${offline}")
check("patch" 0 "g.audioOut -> Äusgabe ü ω 音 𝄞.wav: signal at" "${status}" "${text}")
written("patch" "${offline}" "${take}" events.jsonl)

set(live "${WORK}/Aufnahme Ηχογράφηση 録音")
pmhost(status text play "${patch}" --device none --no-windows --seconds 0.1 --record "${live}")
check("play" 0 "playing [^\n]*Pätch αβγ 日本.toml on the device-free clock.*Äusgabe ü ω 音 𝄞.wav" "${status}" "${text}")
written("play" "${live}" "${take}" events.jsonl)
if(EXISTS "${live}/${take}" AND EXISTS "${offline}/${take}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${live}/${take}" "${offline}/${take}" RESULT_VARIABLE differ)
  if(differ)
    string(APPEND failures "\nplay: the take differs from the offline recording\n")
  endif()
endif()

# A name that is not there is named as it was given.
pmhost(status text patch "${folder}/無い ñ.toml" --out "${offline}")
check("missing" 1 "無い ñ.toml: cannot be read: no such file" "${status}" "${text}")

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
