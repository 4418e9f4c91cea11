# The outputs table, run against the built pmhost (under EMULATOR when given): for each case a
# patch or a command line, the exit status, a pattern its messages must match, and the files
# that must come out of it unchanged. Every case runs; the failures are listed together.
#
# -DPROGRAM=pmhost -DEMULATOR=... -DMODULES=<folder with Gain.pmx> -DPANELS=<folder with
# Orbelle.pmx> -DWORK=<scratch folder> -DPOSIX=ON|OFF -DPAINTS=ON|OFF

set(failures "")
string(ASCII 27 esc)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/out)
file(COPY ${MODULES}/Gain.pmx ${MODULES}/Gain.xml DESTINATION ${WORK})
if(PAINTS)
  file(COPY ${PANELS}/Orbelle.pmx ${PANELS}/Orbelle.xml DESTINATION ${WORK})
endif()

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

# check(NAME STATUS PATTERN TEXT_STATUS TEXT): compares and records a failure.
function(check name expected pattern status text)
  set(problem "")
  if(NOT "${status}" STREQUAL "${expected}")
    string(APPEND problem " exit status ${status}, expected ${expected};")
  endif()
  if(NOT "${text}" MATCHES "${pattern}")
    string(APPEND problem " the output does not match \"${pattern}\";")
  endif()
  string(FIND "${text}" "${esc}" at)
  if(NOT at EQUAL -1)
    string(APPEND problem " an ESC reached the output;")
  endif()
  if(problem)
    list(APPEND failures "${name}:${problem}\n    output: ${text}")
    set(failures "${failures}" PARENT_SCOPE)
  endif()
endfunction()

# keep(NAME files...): each file still has the hash noted by note().
macro(note)
  foreach(f ${ARGN})
    file(SHA256 ${WORK}/${f} hash_${f})
  endforeach()
endmacro()
macro(kept name)
  foreach(f ${ARGN})
    set(now "missing")
    if(EXISTS ${WORK}/${f})
      file(SHA256 ${WORK}/${f} now)
    endif()
    if(NOT now STREQUAL hash_${f})
      list(APPEND failures "${name}: ${f} was changed")
    endif()
  endforeach()
endmacro()

# A patch around the Gain: an input file, then the given lines.
function(gain_patch file lines)
  file(WRITE ${WORK}/${file} "[settings]\nseconds = 0.01\n\n[modules]\ngain = \"Gain.pmx\"\n\n"
                             "[[instance]]\nname = \"g\"\nmodule = \"gain\"\nkind = \"processor\"\n\n"
                             "[[input]]\nto = \"g.audioIn\"\nfile = \"in.wav\"\n\n${lines}")
endfunction()
function(record_line out name)
  set(${out} "[[record]]\nfrom = \"g.audioOut\"\nfile = \"${name}\"\n" PARENT_SCOPE)
endfunction()

# The input file, made by pmhost from a test signal.
file(WRITE ${WORK}/make_input.toml "[settings]\nseconds = 0.01\n\n[modules]\ngain = \"Gain.pmx\"\n\n"
           "[[instance]]\nname = \"g\"\nmodule = \"gain\"\nkind = \"processor\"\n\n"
           "[[input]]\nto = \"g.audioIn\"\nsignal = \"sine:440\"\n\n[[record]]\nfrom = \"g.audioOut\"\nfile = \"in.wav\"\n")
pmhost(status text patch make_input.toml --out .)
check(make_input 0 "wrote 2 files" "${status}" "${text}")
note(in.wav Gain.pmx Gain.xml)

# Names a patch may not give an output: refused where they are written, with file:line:column.
foreach(entry
    "/elsewhere/x.wav|names a folder or a path"
    "\\\\x.wav|names a folder or a path"
    "\\\\\\\\server\\\\share\\\\x.wav|names a folder or a path"
    "C:x.wav|holds ':'"
    "takes/a.wav|names a folder or a path"
    "..|is not a file name"
    "CON|device name"
    "nul.wav|device name"
    "Com1.txt|device name"
    "a\\u0000b.wav|control character"
    "red\\u001bc.wav|control character"
    "x.wav.|ends with a dot"
    "what?.wav|which Windows refuses")
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 pattern)
  record_line(line "${name}")
  gain_patch(bad_name.toml "${line}")
  pmhost(status text patch bad_name.toml --out out)
  check("name ${name}" 1 "bad_name.toml:[0-9]+:[0-9]+: recording file \"[^\n]*\" [^\n]*${pattern}" "${status}" "${text}")
endforeach()
file(GLOB written ${WORK}/out/*)
if(written)
  list(APPEND failures "bad names: files were written: ${written}")
endif()

# A plain name with two dots is a plain name.
record_line(line "take..1.wav")
gain_patch(two_dots.toml "${line}")
pmhost(status text patch two_dots.toml --out out)
check("take..1.wav" 0 "g.audioOut -> take..1.wav: signal at.*wrote 2 files" "${status}" "${text}")

# Outputs that meet an input or each other: an error naming both places, nothing written.
file(REMOVE_RECURSE ${WORK}/out)
record_line(line "in.wav")
gain_patch(over_input.toml "${line}")
pmhost(status text patch over_input.toml --out .)
check("record over the input" 1
      "in.wav: the recording of g.audioOut \\(over_input.toml:[0-9]+:[0-9]+\\) would overwrite the input file read at over_input.toml:[0-9]+:[0-9]+( \\(in.wav\\))?; nothing was written"
      "${status}" "${text}")
record_line(line "Gain.pmx")
gain_patch(over_module.toml "${line}")
pmhost(status text patch over_module.toml --out .)
check("record over the module" 1 "would overwrite the module file of \"gain\"" "${status}" "${text}")
record_line(line "Gain.xml")
gain_patch(over_description.toml "${line}")
pmhost(status text patch over_description.toml --out .)
check("record over the description" 1 "would overwrite the description of \"gain\"" "${status}" "${text}")
record_line(line "over_patch.toml")
gain_patch(over_patch.toml "${line}")
note(over_patch.toml)
pmhost(status text patch over_patch.toml --out .)
check("record over the patch" 1 "would overwrite the patch file" "${status}" "${text}")
kept("record over the patch" over_patch.toml)
record_line(line "events.jsonl")
gain_patch(over_log.toml "${line}")
pmhost(status text patch over_log.toml --out out)
check("record named like the log" 1
      "events.jsonl: written twice, as the recording of g.audioOut \\(over_log.toml:[0-9]+:[0-9]+\\) and as the event log"
      "${status}" "${text}")
record_line(line1 "Take.wav")
set(line2 "[[record]]\nfrom = \"g.audioOut\"\nfile = \"take.wav\"\n")
gain_patch(case.toml "${line1}${line2}")
pmhost(status text patch case.toml --out out)
check("names that differ in case" 1 "written twice.*case.toml:[0-9]+:[0-9]+.*case.toml:[0-9]+:[0-9]+.*differ only in case"
      "${status}" "${text}")
if(EXISTS ${WORK}/out)
  list(APPEND failures "clashes: the output folder was made")
endif()
kept("clashes" in.wav Gain.pmx Gain.xml)

# Two snapshots to one file.
if(PAINTS)
  file(WRITE ${WORK}/snapshots.toml "[modules]\norbelle = \"Orbelle.pmx\"\n\n[[instance]]\nname = \"b\"\nmodule = \"orbelle\"\nkind = \"panel\"\n\n"
             "[[script]]\npanel = \"b\"\nat = 0\ndo = \"snapshot\"\nfile = \"s.png\"\n\n"
             "[[script]]\npanel = \"b\"\nat = 0.5\ndo = \"snapshot\"\nfile = \"s.png\"\n")
  pmhost(status text patch snapshots.toml --out out)
  check("two snapshots to one file" 1
        "s.png: written twice, as a snapshot of panel \"b\" \\(snapshots.toml:[0-9]+:[0-9]+\\) and as a snapshot of panel \"b\" \\(snapshots.toml:[0-9]+:[0-9]+\\)"
        "${status}" "${text}")
endif()

# Commands whose one output is an input.
pmhost(status text validate Gain.pmx --json Gain.pmx)
check("validate --json over the module" 1 "Gain.pmx: the JSON report \\(--json\\) would overwrite a module under test"
      "${status}" "${text}")
pmhost(status text validate Gain.pmx --json ./Gain.xml)
check("validate --json over the description" 1 "would overwrite the description of a module under test"
      "${status}" "${text}")
kept("validate --json" Gain.pmx Gain.xml)
if(PAINTS)
  note(Orbelle.pmx Orbelle.xml)
  pmhost(status text render Orbelle.pmx -o Orbelle.pmx)
  check("render -o the module" 1 "Orbelle.pmx: the PNG file \\(-o\\) would overwrite the module file" "${status}" "${text}")
  pmhost(status text render Orbelle.pmx -o ./Orbelle.xml)
  check("render -o the description" 1 "would overwrite the module's description" "${status}" "${text}")
  kept("render" Orbelle.pmx Orbelle.xml)
endif()

# The summary: one file is "1 file"; long lists of ranges are cut short.
gain_patch(no_records.toml "")
pmhost(status text patch no_records.toml --out out)
check("wrote 1 file" 0 "wrote 1 file:\n" "${status}" "${text}")
set(inputs "")
foreach(i RANGE 1 10)
  math(EXPR at "${i} * 20")
  string(APPEND inputs "[[input]]\nto = \"g.audioIn\"\nsignal = \"impulse:${at}\"\n\n")
endforeach()
file(WRITE ${WORK}/gappy.toml "[settings]\nseconds = 0.01\n\n[modules]\ngain = \"Gain.pmx\"\n\n"
           "[[instance]]\nname = \"g\"\nmodule = \"gain\"\nkind = \"processor\"\n\n${inputs}"
           "[[record]]\nfrom = \"g.audioOut\"\nfile = \"gappy.wav\"\n")
pmhost(status text patch gappy.toml --out out)
check("ranges cut short" 0 "g.audioOut -> gappy.wav: signal at samples 20-20 [^\n]*, samples 160-160 \\([^)]*\\) \\.\\.\\. 2 more, peak"
      "${status}" "${text}")

if(POSIX)
  # Links in the output folder are never written through; a hard link to an input is that input.
  file(MAKE_DIRECTORY ${WORK}/out)
  file(WRITE ${WORK}/victim.txt "keep me\n")
  note(victim.txt)
  file(CREATE_LINK ../victim.txt ${WORK}/out/live.wav SYMBOLIC)
  file(CREATE_LINK ../nowhere.txt ${WORK}/out/dangling.wav SYMBOLIC)
  file(CREATE_LINK ${WORK}/in.wav ${WORK}/out/hard.wav)
  foreach(entry "live.wav|over a symbolic link \\(to \\.\\./victim.txt\\)" "dangling.wav|over a symbolic link \\(dangling"
                "hard.wav|would overwrite the input file read at")
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 name)
    list(GET parts 1 pattern)
    record_line(line "${name}")
    gain_patch(link.toml "${line}")
    pmhost(status text patch link.toml --out out)
    check("output ${name}" 1 "${pattern}" "${status}" "${text}")
  endforeach()
  kept("links" victim.txt in.wav)
  if(EXISTS ${WORK}/nowhere.txt)
    list(APPEND failures "dangling link: its target was made")
  endif()

  # Inputs that are not regular files, or too large, are refused before anything is read.
  execute_process(COMMAND mkfifo ${WORK}/fifo.toml)
  execute_process(COMMAND truncate -s 17M ${WORK}/huge.toml)
  file(MAKE_DIRECTORY ${WORK}/folder.toml)
  foreach(entry "fifo.toml|not a regular file \\(a FIFO" "/dev/zero|not a regular file \\(a character device\\)"
                "folder.toml|not a regular file \\(a folder\\)" "huge.toml|is 17825792 bytes, more than the 16777216")
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 name)
    list(GET parts 1 pattern)
    pmhost(status text patch ${name} --out out)
    check("patch ${name}" 1 "${name}: cannot be read: ${pattern}|${name}: ${pattern}" "${status}" "${text}")
  endforeach()
  file(MAKE_DIRECTORY ${WORK}/huge)
  file(COPY ${WORK}/Gain.pmx DESTINATION ${WORK}/huge)
  execute_process(COMMAND truncate -s 17M ${WORK}/huge/Gain.xml)
  pmhost(status text info huge/Gain.pmx)
  check("a huge description" 1 "huge/Gain.xml: is 17825792 bytes, more than the 16777216" "${status}" "${text}")

  # Writes that fail are failures, standard output included.
  pmhost(status text validate Gain.pmx --filter "^library\\.exports" --json /dev/full)
  check("--json /dev/full" 1 "/dev/full: the JSON report \\(--json\\) cannot be written: it exists as a character device"
        "${status}" "${text}")
  execute_process(COMMAND ${PROGRAM} demo --print-patch OUTPUT_FILE /dev/full ERROR_VARIABLE text RESULT_VARIABLE status)
  check("demo --print-patch > /dev/full" 1 "cannot write to standard output" "${status}" "${text}")
  execute_process(COMMAND sh -c "\"$0\" info Gain.pmx >&-" ${PROGRAM} WORKING_DIRECTORY ${WORK}
                  ERROR_VARIABLE text RESULT_VARIABLE status)
  check("info with standard output closed" 1 "standard output is closed" "${status}" "${text}")
endif()

if(failures)
  string(REPLACE ";" "\n" failures "${failures}")
  message(FATAL_ERROR "${failures}")
endif()
message("every case as expected")
