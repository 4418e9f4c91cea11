# pm_add_module(<Name> SOURCES ... [LIBRARIES ...] [DESCRIPTION file] [OUTPUT_DIR dir])
# Builds <Name>.pmx into <build>/modules (or OUTPUT_DIR): a shared library linking the framework, whose only
# export is MP_GetFactory. A pin description, when given, is copied beside the module.
# A module with panels picks its GUI framework revision by linking it:
# LIBRARIES pm_sdk3_gui (current) or LIBRARIES pm_sdk3_gui_earlier (earlier).
set(PM_SDK3_DIR ${CMAKE_CURRENT_LIST_DIR}/../pm_sdk3/core)
set(PM_MODULE_DIR ${CMAKE_BINARY_DIR}/modules)

function(pm_add_module name)
  cmake_parse_arguments(PM "" "DESCRIPTION;OUTPUT_DIR" "SOURCES;LIBRARIES" ${ARGN})
  if(NOT PM_OUTPUT_DIR)
    set(PM_OUTPUT_DIR ${PM_MODULE_DIR})
  endif()
  add_library(${name} SHARED ${PM_SOURCES} ${PM_SDK3_DIR}/mp_module_entry.cpp)
  target_link_libraries(${name} PRIVATE pm_sdk3 ${PM_LIBRARIES})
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
      -Wl,--version-script=${PM_SDK3_DIR}/module_exports.map)
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${PM_SDK3_DIR}/module_exports.map)
  endif()
  if(PM_DESCRIPTION)
    # A rule of its own, so an edited description is copied again even when the module is not
    # relinked.
    get_filename_component(pm_description_name ${PM_DESCRIPTION} NAME)
    add_custom_command(OUTPUT ${PM_OUTPUT_DIR}/${pm_description_name}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different
              ${CMAKE_CURRENT_SOURCE_DIR}/${PM_DESCRIPTION} ${PM_OUTPUT_DIR}/${pm_description_name}
      DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${PM_DESCRIPTION}
      VERBATIM)
    add_custom_target(${name}_description DEPENDS ${PM_OUTPUT_DIR}/${pm_description_name})
    add_dependencies(${name} ${name}_description)
  endif()
endfunction()
