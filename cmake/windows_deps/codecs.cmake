# The codec libraries for libsndfile: Ogg, Vorbis, FLAC and Opus, each compiled as a static library
# from the sources of the very version Debian's libsndfile uses on Linux, into the prefix, which
# libsndfile's own CMake files search. Sets:
#   pm_codecs_toolchain  a toolchain file that finds what is installed in the prefix
#   pm_codecs_configure  the cmake command that configures against them
#   pm_codecs_targets    the ExternalProject targets that build them

# The project's toolchain, able to find the codecs in their prefix as well.
set(pm_codecs_toolchain ${CMAKE_BINARY_DIR}/codecs-toolchain.cmake)
file(WRITE ${pm_codecs_toolchain}
     "include(${CMAKE_TOOLCHAIN_FILE})\nlist(APPEND CMAKE_FIND_ROOT_PATH ${prefix})\n")
# pkg-config (which some of the find modules ask first) sees the codecs only, never the
# machine's own Linux libraries.
set(pm_codecs_configure
    ${CMAKE_COMMAND} -E env PKG_CONFIG_LIBDIR=${prefix}/lib/pkgconfig PKG_CONFIG_PATH= ${CMAKE_COMMAND})
set(common
  -DCMAKE_TOOLCHAIN_FILE=${pm_codecs_toolchain}
  -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX=${prefix}
  -DCMAKE_INSTALL_LIBDIR=lib
  -DCMAKE_PREFIX_PATH=${prefix}
  -DBUILD_SHARED_LIBS=OFF
  -DBUILD_TESTING=OFF)

ExternalProject_Add(ogg_build
  SOURCE_DIR ${PM_SOURCES}/libogg
  BINARY_DIR ${CMAKE_BINARY_DIR}/ogg-build
  INSTALL_DIR ${prefix}
  CMAKE_COMMAND ${pm_codecs_configure}
  CMAKE_ARGS ${common} -DINSTALL_DOCS=OFF
  UPDATE_COMMAND ""
  USES_TERMINAL_BUILD OFF)
ExternalProject_Add(vorbis_build
  DEPENDS ogg_build
  SOURCE_DIR ${PM_SOURCES}/libvorbis
  BINARY_DIR ${CMAKE_BINARY_DIR}/vorbis-build
  INSTALL_DIR ${prefix}
  CMAKE_COMMAND ${pm_codecs_configure}
  CMAKE_ARGS ${common}
  UPDATE_COMMAND ""
  USES_TERMINAL_BUILD OFF)
ExternalProject_Add(flac_build
  DEPENDS ogg_build
  SOURCE_DIR ${PM_SOURCES}/flac
  BINARY_DIR ${CMAKE_BINARY_DIR}/flac-build
  INSTALL_DIR ${prefix}
  CMAKE_COMMAND ${pm_codecs_configure}
  CMAKE_ARGS ${common} -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOCS=OFF -DBUILD_CXXLIBS=OFF
             -DINSTALL_MANPAGES=OFF -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF
  UPDATE_COMMAND ""
  USES_TERMINAL_BUILD OFF)
# Opus's release sources build with their configure script (their CMake files are incomplete).
# The unpacked tree's timestamps are those of the copy: make is told not to regenerate the
# build files.
set(no_autotools ACLOCAL=true AUTOCONF=true AUTOMAKE=true AUTOHEADER=true)
ExternalProject_Add(opus_build
  SOURCE_DIR ${PM_SOURCES}/opus
  BINARY_DIR ${CMAKE_BINARY_DIR}/opus-build
  INSTALL_DIR ${prefix}
  CONFIGURE_COMMAND <SOURCE_DIR>/configure --host=x86_64-w64-mingw32 --prefix=<INSTALL_DIR> --libdir=<INSTALL_DIR>/lib
                    --disable-shared --enable-static --disable-doc --disable-extra-programs
                    --disable-stack-protector CC=${CMAKE_C_COMPILER}
                    # No fortified string functions: they would need the stack protector's library.
                    CPPFLAGS=-D_FORTIFY_SOURCE=0
  BUILD_COMMAND make -j${PM_JOBS} ${no_autotools}
  INSTALL_COMMAND make ${no_autotools} install
  UPDATE_COMMAND ""
  USES_TERMINAL_BUILD OFF)

set(pm_codecs_targets ogg_build vorbis_build flac_build opus_build)
