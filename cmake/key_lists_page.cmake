# SPDX-License-Identifier: Apache-2.0
# Configures a page whose key lists come from the app's own tables, at build
# time (cmake -P), since hpc_key_lists has to be built first. Each list is
# written in troff as the manual page's options name them:
#   .B almanack / (the default), / .BR sensors , / .B studio / or / .BR hologram .
#
#   cmake -DKEY_LISTS=TOOL -DSOURCE=IN -DOUTPUT=OUT -DPROJECT_VERSION=V
#         -DHPC_RELEASE_DATE=D -P key_lists_page.cmake
# The page sees @HPC_TAB_KEYS@, @HPC_SCENARIO_KEYS@, @HPC_TOUR_KEYS@ and the
# two values passed in.

function(troff_key_list list variable)
  execute_process(COMMAND ${KEY_LISTS} ${list} OUTPUT_VARIABLE keys COMMAND_ERROR_IS_FATAL ANY)
  string(STRIP "${keys}" keys)
  string(REPLACE "\n" ";" keys "${keys}")
  list(LENGTH keys count)
  if(count LESS 2)
    message(FATAL_ERROR "${KEY_LISTS} ${list}: fewer than two keys")
  endif()
  math(EXPR last "${count} - 1")
  math(EXPR penultimate "${count} - 2")
  set(text "")
  foreach(i RANGE ${last})
    list(GET keys ${i} key)
    if(i EQUAL 0)
      string(APPEND text ".B ${key}\n(the default)")
      if(count GREATER 2)
        string(APPEND text ",")
      endif()
      string(APPEND text "\n")
    elseif(i EQUAL last)
      string(APPEND text "or\n.BR ${key} .")
    elseif(i EQUAL penultimate)
      string(APPEND text ".B ${key}\n")
    else()
      string(APPEND text ".BR ${key} ,\n")
    endif()
  endforeach()
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()

troff_key_list(tabs HPC_TAB_KEYS)
troff_key_list(scenarios HPC_SCENARIO_KEYS)
troff_key_list(tours HPC_TOUR_KEYS)
configure_file(${SOURCE} ${OUTPUT} @ONLY)
