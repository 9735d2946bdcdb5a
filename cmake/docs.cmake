# SPDX-License-Identifier: Apache-2.0
# Manual pages and package documents are configured (version, release date) and
# gzipped as Debian ships them: gzip -9n stores no name or time, so the file is
# the same at every build.
include(GNUInstallDirs)

# Installs `source` (a .in template) to `destination` as NAME.gz, built with `target`.
function(hpc_install_gzipped target source destination)
  get_filename_component(name ${source} NAME)
  string(REGEX REPLACE "\\.in$" "" name ${name})
  set(configured ${CMAKE_CURRENT_BINARY_DIR}/${name})
  configure_file(${source} ${configured} @ONLY)
  add_custom_command(OUTPUT ${configured}.gz COMMAND gzip -9n -c ${configured} > ${configured}.gz
                     DEPENDS ${configured} VERBATIM)
  add_custom_target(${target}_${name} DEPENDS ${configured}.gz)
  add_dependencies(${target} ${target}_${name})
  install(FILES ${configured}.gz DESTINATION ${destination})
endfunction()
