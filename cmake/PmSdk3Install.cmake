# cmake --install: the framework's libraries and public headers, pm_add_module, the Windows
# toolchain file, pmhost (installed by host/) with the demo's modules, and the docs, with the
# CMake package PmSdk3:
#
#   <prefix>/include/pm_sdk3/<part>/    public headers, by part (contract/, core/, audio/, ...)
#   <prefix>/lib/                        libpm_sdk3_*.a (Release), libpm_sdk3_*d.a (Debug)
#   <prefix>/lib/cmake/PmSdk3/           the package, PmModule.cmake, the toolchain file
#   <prefix>/share/pm_sdk3/              the entry point and export list compiled into modules
#   <prefix>/bin/                        pmhost
#   <prefix>/modules/                    the modules of pmhost's demo patch, with their
#                                        descriptions (pmhost looks beside its own folder)
#   <prefix>/share/doc/patchmill_sdk3/   the docs and the changelog
#
# The SDK carries the framework in both configurations: a Debug build and a Release build of
# this project installed into one prefix (Debug first, scripts/build-sdk), the libraries told
# apart by the Debug postfix "d". The package then picks by the module's configuration (see
# PmSdk3Config.cmake.in). A build with PM_BUILD_HOST off installs the framework alone.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(pm_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/PmSdk3)
set(PM_SDK3_MODULE_FILES_DIR ${CMAKE_INSTALL_DATADIR}/pm_sdk3)

get_property(pm_sdk3_targets GLOBAL PROPERTY PM_SDK3_TARGETS)

# Every header of the framework is either public (in a target's HEADERS file set, installed) or
# private (in a private/ folder, never installed); a new header must be put on one side.
set(pm_public_headers)
foreach(pm_target ${pm_sdk3_targets})
  get_target_property(pm_set ${pm_target} HEADER_SET)
  if(pm_set)
    list(APPEND pm_public_headers ${pm_set})
  endif()
endforeach()
file(GLOB_RECURSE pm_all_headers ${PROJECT_SOURCE_DIR}/pm_sdk3/*.h)
foreach(pm_header ${pm_all_headers})
  if(NOT pm_header MATCHES "/private/" AND NOT pm_header IN_LIST pm_public_headers
     AND (WIN32 OR NOT pm_header MATCHES "_windows\\.h$"))
    message(FATAL_ERROR "${pm_header}: neither in a HEADERS file set of pm_sdk3/CMakeLists.txt "
                        "(public) nor in a private/ folder")
  endif()
endforeach()
set_target_properties(${pm_sdk3_targets} PROPERTIES DEBUG_POSTFIX d)
install(TARGETS ${pm_sdk3_targets} EXPORT PmSdk3Targets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  FILE_SET HEADERS DESTINATION ${PM_SDK3_INCLUDE_DIR})
# The framework's export set is the same in both configurations, so installing the second
# keeps the first one's PmSdk3Targets-<config>.cmake. pmhost has an export set of its own
# (PmSdk3Host, host/commands/), installed by a build with the host (the Release one).
install(EXPORT PmSdk3Targets NAMESPACE PmSdk3:: DESTINATION ${pm_package_dir})
# Everything the install takes and nothing else (scripts/build-sdk builds this target).
add_custom_target(pm_sdk3_package)
add_dependencies(pm_sdk3_package ${pm_sdk3_targets})

if(PM_BUILD_HOST)
  install(EXPORT PmSdk3Host FILE PmSdk3HostTargets.cmake NAMESPACE PmSdk3::
          DESTINATION ${pm_package_dir})
  add_dependencies(pm_sdk3_package pmhost)
  # The modules the demo patches name (the music and the tour of the routes), so that `pmhost
  # demo` runs from an install: read from each patch's [modules] table, each the target of that
  # name and its description.
  file(STRINGS ${PROJECT_SOURCE_DIR}/host/commands/demo_patch.toml pm_demo_lines)
  file(STRINGS ${PROJECT_SOURCE_DIR}/host/commands/routes_patch.toml pm_routes_lines)
  list(APPEND pm_demo_lines ${pm_routes_lines})
  set(pm_in_modules FALSE)
  set(pm_demo_modules)
  foreach(pm_line IN LISTS pm_demo_lines)
    if(pm_line MATCHES "^\\[")
      set(pm_in_modules FALSE)
      if(pm_line MATCHES "^\\[modules\\]")
        set(pm_in_modules TRUE)
      endif()
    elseif(pm_in_modules AND pm_line MATCHES "^[A-Za-z0-9_-]+ *= *\"([A-Za-z0-9_]+)\\.pmx\"")
      list(APPEND pm_demo_modules ${CMAKE_MATCH_1})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES pm_demo_modules)
  if(NOT pm_demo_modules)
    message(FATAL_ERROR "host/commands/demo_patch.toml: no module in its [modules] table")
  endif()
  foreach(pm_module ${pm_demo_modules})
    if(NOT TARGET ${pm_module})
      message(FATAL_ERROR "host/commands/demo_patch.toml names ${pm_module}.pmx, which this build "
                          "does not make (no target ${pm_module})")
    endif()
    add_dependencies(pm_sdk3_package ${pm_module})
    install(FILES $<TARGET_FILE:${pm_module}> $<TARGET_FILE_DIR:${pm_module}>/${pm_module}.xml
            DESTINATION modules)
  endforeach()
endif()

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/PmSdk3Config.cmake.in
  ${PROJECT_BINARY_DIR}/PmSdk3Config.cmake
  INSTALL_DESTINATION ${pm_package_dir}
  PATH_VARS PM_SDK3_MODULE_FILES_DIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/PmSdk3ConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/PmSdk3Config.cmake
  ${PROJECT_BINARY_DIR}/PmSdk3ConfigVersion.cmake
  ${PROJECT_SOURCE_DIR}/cmake/PmModule.cmake
  ${PROJECT_SOURCE_DIR}/cmake/PmWarnings.cmake
  ${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
  DESTINATION ${pm_package_dir})
install(FILES
  ${PROJECT_SOURCE_DIR}/pm_sdk3/core/mp_module_entry.cpp
  ${PROJECT_SOURCE_DIR}/pm_sdk3/core/module_exports.map
  DESTINATION ${PM_SDK3_MODULE_FILES_DIR})
# Every doc: pmhost's help points to several of them, and they link to each other.
file(GLOB pm_docs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${pm_docs} ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The examples' sources beside the docs, which name them as examples/<folder>/<file>.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples DESTINATION ${CMAKE_INSTALL_DOCDIR}
  FILES_MATCHING PATTERN "*.cpp" PATTERN "*.h" PATTERN "*.xml" PATTERN "*.md" PATTERN "CMakeLists.txt")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/templates/module
  DESTINATION ${CMAKE_INSTALL_DATADIR}/pm_sdk3/templates
  PATTERN build EXCLUDE)
