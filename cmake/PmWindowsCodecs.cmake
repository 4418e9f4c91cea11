# The cross build's codec libraries for libsndfile: Ogg, Vorbis, FLAC and Opus, each compiled as a
# static library from the sources of the very version Debian's libsndfile uses on Linux (unpacked
# by scripts/deps into build/sources/), into one prefix libsndfile's own CMake files search.
#
# pm_windows_codecs(PREFIX_VAR TOOLCHAIN_VAR TARGETS_VAR LIBRARIES_VAR) sets, in the caller:
#   PREFIX_VAR     the prefix the codecs install into
#   TOOLCHAIN_VAR  a toolchain file that finds what is installed there
#   TARGETS_VAR    the ExternalProject targets that build them
#   LIBRARIES_VAR  their static libraries, in link order (after libsndfile)
include(ExternalProject)

function(pm_windows_codecs prefix_var toolchain_var targets_var libraries_var)
  set(sources ${CMAKE_SOURCE_DIR}/build/sources)
  foreach(folder libogg libvorbis flac opus)
    if(NOT EXISTS ${sources}/${folder}/VERSION)
      message(FATAL_ERROR "No ${folder} sources in ${sources}/${folder}: run scripts/deps (or make deps) first.")
    endif()
  endforeach()
  set(prefix ${CMAKE_BINARY_DIR}/third_party/codecs)
  file(MAKE_DIRECTORY ${prefix}/include ${prefix}/lib)
  # The project's toolchain, able to find the codecs in their prefix as well.
  set(toolchain ${CMAKE_BINARY_DIR}/third_party/codecs-toolchain.cmake)
  file(WRITE ${toolchain} "include(${CMAKE_TOOLCHAIN_FILE})\nlist(APPEND CMAKE_FIND_ROOT_PATH ${prefix})\n")
  # pkg-config (which some of the find modules ask first) sees the codecs only, never the
  # machine's own Linux libraries.
  set(configure ${CMAKE_COMMAND} -E env PKG_CONFIG_LIBDIR=${prefix}/lib/pkgconfig PKG_CONFIG_PATH= ${CMAKE_COMMAND})
  set(common
    -DCMAKE_TOOLCHAIN_FILE=${toolchain}
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX=${prefix}
    -DCMAKE_INSTALL_LIBDIR=lib
    -DCMAKE_PREFIX_PATH=${prefix}
    -DBUILD_SHARED_LIBS=OFF
    -DBUILD_TESTING=OFF)

  ExternalProject_Add(pm_ogg_build
    SOURCE_DIR ${sources}/libogg
    BINARY_DIR ${CMAKE_BINARY_DIR}/third_party/ogg-build
    INSTALL_DIR ${prefix}
    CMAKE_COMMAND ${configure}
    CMAKE_ARGS ${common} -DINSTALL_DOCS=OFF
    BUILD_BYPRODUCTS ${prefix}/lib/libogg.a
    UPDATE_COMMAND ""
    USES_TERMINAL_BUILD OFF)
  ExternalProject_Add(pm_vorbis_build
    DEPENDS pm_ogg_build
    SOURCE_DIR ${sources}/libvorbis
    BINARY_DIR ${CMAKE_BINARY_DIR}/third_party/vorbis-build
    INSTALL_DIR ${prefix}
    CMAKE_COMMAND ${configure}
    CMAKE_ARGS ${common}
    BUILD_BYPRODUCTS ${prefix}/lib/libvorbis.a ${prefix}/lib/libvorbisenc.a
    UPDATE_COMMAND ""
    USES_TERMINAL_BUILD OFF)
  ExternalProject_Add(pm_flac_build
    DEPENDS pm_ogg_build
    SOURCE_DIR ${sources}/flac
    BINARY_DIR ${CMAKE_BINARY_DIR}/third_party/flac-build
    INSTALL_DIR ${prefix}
    CMAKE_COMMAND ${configure}
    CMAKE_ARGS ${common} -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOCS=OFF -DBUILD_CXXLIBS=OFF
               -DINSTALL_MANPAGES=OFF -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF
    BUILD_BYPRODUCTS ${prefix}/lib/libFLAC.a
    UPDATE_COMMAND ""
    USES_TERMINAL_BUILD OFF)
  # Opus's release sources build with their configure script (their CMake files are incomplete).
  # The unpacked tree's timestamps are those of the copy: make is told not to regenerate the
  # build files.
  set(no_autotools ACLOCAL=true AUTOCONF=true AUTOMAKE=true AUTOHEADER=true)
  ExternalProject_Add(pm_opus_build
    SOURCE_DIR ${sources}/opus
    BINARY_DIR ${CMAKE_BINARY_DIR}/third_party/opus-build
    INSTALL_DIR ${prefix}
    CONFIGURE_COMMAND <SOURCE_DIR>/configure --host=x86_64-w64-mingw32 --prefix=<INSTALL_DIR> --libdir=<INSTALL_DIR>/lib
                      --disable-shared --enable-static --disable-doc --disable-extra-programs
                      --disable-stack-protector CC=${CMAKE_C_COMPILER}
                      # No fortified string functions: they would need the stack protector's library.
                      CPPFLAGS=-D_FORTIFY_SOURCE=0
    BUILD_COMMAND make ${no_autotools}
    INSTALL_COMMAND make ${no_autotools} install
    BUILD_BYPRODUCTS ${prefix}/lib/libopus.a
    UPDATE_COMMAND ""
    USES_TERMINAL_BUILD OFF)

  set(${prefix_var} ${prefix} PARENT_SCOPE)
  set(${toolchain_var} ${toolchain} PARENT_SCOPE)
  set(${targets_var} pm_ogg_build pm_vorbis_build pm_flac_build pm_opus_build PARENT_SCOPE)
  set(${libraries_var}
      ${prefix}/lib/libvorbisenc.a ${prefix}/lib/libvorbis.a ${prefix}/lib/libFLAC.a ${prefix}/lib/libopus.a
      ${prefix}/lib/libogg.a PARENT_SCOPE)
endfunction()
