# The Windows build's third-party libraries (cmake/windows_deps/: pugixml, libsndfile and its
# codecs, libsoxr, the audio I/O library), compiled once per clone into a shared prefix and
# reused by every Windows configuration: the windows preset, the package test's and the release
# archives' builds. The prefix is keyed by what goes into it (the sources' Debian versions, the
# toolchain, the compiler and the build files), so a change to any of them builds a fresh one; a
# lock lets configurations that start at once wait for the one that builds it.
#
# pm_windows_deps() defines the imported targets pm_pugixml, pm_sndfile, pm_soxr and
# pm_portaudio.
set(PM_WINDOWS_SOURCES ${CMAKE_SOURCE_DIR}/build/sources CACHE PATH
    "The Debian sources of the Windows build's libraries (scripts/deps unpacks them there)")
set(PM_WINDOWS_DEPS_DIR ${CMAKE_SOURCE_DIR}/build/windows-deps CACHE PATH
    "Where the Windows build's libraries are compiled and installed, once for every configuration")

function(pm_windows_deps)
  set(recipe ${PROJECT_SOURCE_DIR}/cmake/windows_deps)
  set(key_text "${CMAKE_CXX_COMPILER} ${CMAKE_CXX_COMPILER_VERSION} ${CMAKE_C_COMPILER}\n")
  foreach(folder pugixml libsndfile soxr portaudio libogg libvorbis flac opus)
    if(NOT EXISTS ${PM_WINDOWS_SOURCES}/${folder}/VERSION)
      message(FATAL_ERROR "No ${folder} sources in ${PM_WINDOWS_SOURCES}/${folder}: run scripts/deps "
                          "(or make deps) first.")
    endif()
    file(READ ${PM_WINDOWS_SOURCES}/${folder}/VERSION version)
    string(APPEND key_text "${folder} ${version}")
  endforeach()
  file(GLOB recipe_files ${recipe}/*)
  list(SORT recipe_files)
  foreach(file ${recipe_files} ${CMAKE_TOOLCHAIN_FILE})
    file(SHA256 ${file} sum)
    string(APPEND key_text "${file} ${sum}\n")
  endforeach()
  string(SHA256 key "${key_text}")
  string(SUBSTRING ${key} 0 12 key)
  set(dir ${PM_WINDOWS_DEPS_DIR}/${key})
  set(prefix ${dir}/prefix)

  file(MAKE_DIRECTORY ${PM_WINDOWS_DEPS_DIR})
  file(LOCK ${PM_WINDOWS_DEPS_DIR}/${key}.lock GUARD FUNCTION TIMEOUT 3600)
  if(NOT EXISTS ${dir}/done)
    message(STATUS "Compiling the Windows build's libraries once for this clone, into ${prefix} "
                   "(log: ${dir}/build.log)")
    file(REMOVE_RECURSE ${dir}/build ${prefix})
    if(DEFINED ENV{CMAKE_BUILD_PARALLEL_LEVEL})
      set(jobs $ENV{CMAKE_BUILD_PARALLEL_LEVEL})
    else()
      cmake_host_system_information(RESULT jobs QUERY NUMBER_OF_LOGICAL_CORES)
    endif()
    foreach(command
        "${CMAKE_COMMAND};-S;${recipe};-B;${dir}/build;-G;Ninja;-DCMAKE_BUILD_TYPE=Release;--toolchain;${CMAKE_TOOLCHAIN_FILE};-DCMAKE_INSTALL_PREFIX=${prefix};-DPM_SOURCES=${PM_WINDOWS_SOURCES};-DPM_JOBS=${jobs}"
        "${CMAKE_COMMAND};--build;${dir}/build;-j;${jobs}"
        "${CMAKE_COMMAND};--install;${dir}/build")
      execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
      file(APPEND ${dir}/build.log "${out}")
      if(NOT status EQUAL 0)
        list(JOIN command " " shown)
        message(FATAL_ERROR "The Windows build's libraries failed to build (${shown}); the end of "
                            "${dir}/build.log:\n${out}")
      endif()
    endforeach()
    file(TOUCH ${dir}/done)
  endif()

  set(lib ${prefix}/lib)
  function(pm_windows_dep name file)
    add_library(${name} STATIC IMPORTED GLOBAL)
    set_target_properties(${name} PROPERTIES IMPORTED_LOCATION ${lib}/${file}
      INTERFACE_INCLUDE_DIRECTORIES "${ARGN}")
  endfunction()
  pm_windows_dep(pm_pugixml libpugixml.a ${prefix}/include)
  pm_windows_dep(pm_sndfile libsndfile.a ${prefix}/include)
  set_target_properties(pm_sndfile PROPERTIES INTERFACE_LINK_LIBRARIES
    "${lib}/libvorbisenc.a;${lib}/libvorbis.a;${lib}/libFLAC.a;${lib}/libopus.a;${lib}/libogg.a")
  pm_windows_dep(pm_soxr libsoxr.a ${prefix}/include)
  pm_windows_dep(pm_portaudio libportaudio.a ${prefix}/include/portaudio)
  set_target_properties(pm_portaudio PROPERTIES INTERFACE_LINK_LIBRARIES "winmm;ole32;uuid")
endfunction()
