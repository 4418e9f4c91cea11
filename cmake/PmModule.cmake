# pm_add_module: the one way to make a module.
#
#   pm_add_module(<Name>
#                 SOURCES <file>...
#                 [LIBRARIES <target>...]
#                 [DESCRIPTION <file>]
#                 [OUTPUT_DIR <dir>])
#
# <Name>       The module's name. The result is <Name>.pmx (no "lib" prefix on any platform), a
#              shared library that is also a CMake target of that name.
# SOURCES      The module's own sources: its plug-in classes and their static registrations
#              (pmi::RegisterPlugin objects). The entry point is added by pm_add_module: do not
#              write MP_GetFactory yourself.
# LIBRARIES    Further targets to link. The module core and the audio-processing framework
#              (PmSdk3::core, PmSdk3::audio) are always linked; a static library costs a module
#              only what it uses. A module with panels links exactly one revision of the GUI
#              framework: PmSdk3::gui (current) or PmSdk3::gui_earlier (earlier). That target
#              also defines the revision for the module's own sources, and the GUI headers stop
#              the compile with a clear error when a module links both or neither. On Windows,
#              PmSdk3::gui_windows adds the window-based panel bases (current revision only).
# DESCRIPTION  The module's pin description (an XML file, relative to the calling folder). It is
#              copied beside the .pmx whenever it changes, where the host looks for it.
# OUTPUT_DIR   Where <Name>.pmx and its description go; by default <build>/modules.
#
# What every module gets:
# - One export. The entry point MP_GetFactory is compiled into the module itself (not the
#   framework library), and every other symbol is hidden: on Linux a version script keeps
#   MP_GetFactory global and everything else local; on Windows the entry point is the one
#   function marked dllexport.
# - On Windows, the C++ runtime, libgcc and winpthread linked statically, so the module imports
#   Windows system libraries only and loads on a machine without a compiler runtime.
# - On Linux, undefined symbols are rejected at link time (--no-undefined): a module that would
#   fail to load fails to build instead, naming the missing symbol. Sanitizer builds are the
#   exception, since their runtime comes from the host program when the module is loaded.
# - The project's warning flags.

# Where the entry point and the export list are: the installed package names them (a global
# property, so a module may be added from any folder); in this repository they are sources.
function(pm_module_files out)
  get_property(files GLOBAL PROPERTY PM_SDK3_MODULE_FILES)
  if(NOT files)
    set(files ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../pm_sdk3/core)
  endif()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# Sanitizer builds, in this repository (PM_SANITIZE) or in a project that adds the flags itself.
function(pm_module_sanitized out)
  get_directory_property(options COMPILE_OPTIONS)
  if(PM_SANITIZE OR "${CMAKE_CXX_FLAGS} ${CMAKE_SHARED_LINKER_FLAGS} ${options}" MATCHES "-fsanitize")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

function(pm_add_module name)
  cmake_parse_arguments(PM "" "DESCRIPTION;OUTPUT_DIR" "SOURCES;LIBRARIES" ${ARGN})
  if(PM_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "pm_add_module(${name}): unknown arguments: ${PM_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT PM_SOURCES)
    message(FATAL_ERROR "pm_add_module(${name}): SOURCES names no file")
  endif()
  if(NOT PM_OUTPUT_DIR)
    set(PM_OUTPUT_DIR ${CMAKE_BINARY_DIR}/modules)
  endif()
  pm_module_files(pm_module_files)
  # The entry's source, or its object where the SDK's own tree compiles it once for all.
  if(TARGET pm_module_entry)
    set(pm_entry $<TARGET_OBJECTS:pm_module_entry>)
  else()
    set(pm_entry ${pm_module_files}/mp_module_entry.cpp)
  endif()
  add_library(${name} SHARED ${PM_SOURCES} ${pm_entry})
  target_link_libraries(${name} PRIVATE PmSdk3::audio ${PM_LIBRARIES})
  pm_warnings(${name})
  set_target_properties(${name} PROPERTIES
    PREFIX "" SUFFIX ".pmx" OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${PM_OUTPUT_DIR}
    RUNTIME_OUTPUT_DIRECTORY ${PM_OUTPUT_DIR}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(WIN32)
    target_link_options(${name} PRIVATE -static -static-libgcc -static-libstdc++)
  else()
    target_link_options(${name} PRIVATE
      -Wl,--version-script=${pm_module_files}/module_exports.map)
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${pm_module_files}/module_exports.map)
    pm_module_sanitized(sanitized)
    if(NOT sanitized)
      target_link_options(${name} PRIVATE -Wl,--no-undefined)
    endif()
  endif()
  if(PM_DESCRIPTION)
    # A rule of its own, so an edited description is copied again even when the module is not
    # relinked.
    get_filename_component(pm_description_name ${PM_DESCRIPTION} NAME)
    get_filename_component(pm_description_path ${PM_DESCRIPTION} ABSOLUTE
                           BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT EXISTS ${pm_description_path})
      message(FATAL_ERROR "pm_add_module(${name}): no description ${pm_description_path}")
    endif()
    add_custom_command(OUTPUT ${PM_OUTPUT_DIR}/${pm_description_name}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different
              ${pm_description_path} ${PM_OUTPUT_DIR}/${pm_description_name}
      DEPENDS ${pm_description_path}
      VERBATIM)
    add_custom_target(${name}_description DEPENDS ${PM_OUTPUT_DIR}/${pm_description_name})
    add_dependencies(${name} ${name}_description)
  endif()
endfunction()
