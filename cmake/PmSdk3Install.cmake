# cmake --install: the framework's libraries and public headers, pm_add_module, the Windows
# toolchain file, pmhost (installed by host/) and the docs, with the CMake package PmSdk3:
#
#   <prefix>/include/pm_sdk3/<part>/    public headers, by part (contract/, core/, audio/, ...)
#   <prefix>/lib/                        libpm_sdk3_*.a
#   <prefix>/lib/cmake/PmSdk3/           the package, PmModule.cmake, the toolchain file
#   <prefix>/share/pm_sdk3/              the entry point and export list compiled into modules
#   <prefix>/bin/                        pmhost
#   <prefix>/share/doc/pm_sdk3/          the docs and the changelog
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
install(TARGETS ${pm_sdk3_targets} EXPORT PmSdk3Targets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  FILE_SET HEADERS DESTINATION ${PM_SDK3_INCLUDE_DIR})
install(EXPORT PmSdk3Targets NAMESPACE PmSdk3:: DESTINATION ${pm_package_dir})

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
install(FILES
  ${PROJECT_SOURCE_DIR}/docs/contract.md
  ${PROJECT_SOURCE_DIR}/docs/writing-a-module.md
  ${PROJECT_SOURCE_DIR}/docs/pin-description.md
  ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/templates/module
  DESTINATION ${CMAKE_INSTALL_DATADIR}/pm_sdk3/templates
  PATTERN build EXCLUDE)
