# SPDX-License-Identifier: Apache-2.0
# Manual pages and package documents are configured (version, release date) and
# gzipped as Debian ships them: gzip -9n stores no name or time, so the file is
# the same at every build.
include(GNUInstallDirs)

# Installs `source` (a .in template) to `destination` as NAME.gz, built with `target`.
# With KEY_LISTS the template also gets the tab, scenario and tour lists of the
# app's tables (cmake/key_lists_page.cmake), so it is configured at build time.
function(hpc_install_gzipped target source destination)
  cmake_parse_arguments(PARSE_ARGV 3 arg "KEY_LISTS" "" "")
  get_filename_component(name ${source} NAME)
  string(REGEX REPLACE "\\.in$" "" name ${name})
  set(configured ${CMAKE_CURRENT_BINARY_DIR}/${name})
  if(arg_KEY_LISTS)
    set(script ${PROJECT_SOURCE_DIR}/cmake/key_lists_page.cmake)
    add_custom_command(OUTPUT ${configured}
                       COMMAND ${CMAKE_COMMAND} -DKEY_LISTS=$<TARGET_FILE:hpc_key_lists> -DSOURCE=${source}
                               -DOUTPUT=${configured} -DPROJECT_VERSION=${PROJECT_VERSION}
                               -DHPC_RELEASE_DATE=${HPC_RELEASE_DATE} -P ${script}
                       DEPENDS ${source} ${script} hpc_key_lists VERBATIM)
  else()
    configure_file(${source} ${configured} @ONLY)
  endif()
  add_custom_command(OUTPUT ${configured}.gz COMMAND gzip -9n -c ${configured} > ${configured}.gz
                     DEPENDS ${configured} VERBATIM)
  add_custom_target(${target}_${name} DEPENDS ${configured}.gz)
  add_dependencies(${target} ${target}_${name})
  install(FILES ${configured}.gz DESTINATION ${destination})
endfunction()
