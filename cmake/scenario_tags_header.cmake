# SPDX-License-Identifier: Apache-2.0
# Writes the studio page script's scenario-tag table from the kernel's rows, at
# build time (cmake -P), as a C string literal macro of object-literal lines:
#   #define HPC_STUDIO_SCENARIO_TAGS "    'quiet': 'SIMULATOR_QUIET_DAY_BASELINE',\n" ...
#
#   cmake -DKEY_LISTS=TOOL -DOUTPUT=FILE -P scenario_tags_header.cmake

execute_process(COMMAND ${KEY_LISTS} scenario-tags OUTPUT_VARIABLE lines COMMAND_ERROR_IS_FATAL ANY)
string(STRIP "${lines}" lines)
string(REPLACE "\n" ";" lines "${lines}")
set(body "")
foreach(line IN LISTS lines)
  # Keys and tags are plain words: anything else would need quoting in two languages.
  if(NOT line MATCHES "^([a-z0-9-]+) ([A-Z0-9_]+)$")
    message(FATAL_ERROR "${KEY_LISTS} scenario-tags: unexpected line '${line}'")
  endif()
  string(APPEND body "    \"    '${CMAKE_MATCH_1}': '${CMAKE_MATCH_2}',\\n\" \\\n")
endforeach()
set(text "// Generated from the kernel's scenario rows by cmake/scenario_tags_header.cmake.\n#pragma once\n#define HPC_STUDIO_SCENARIO_TAGS \\\n${body}    \"\"\n")
# Rewritten only when it changes, so the studio is not rebuilt for nothing.
file(CONFIGURE OUTPUT ${OUTPUT} CONTENT "${text}" @ONLY)
