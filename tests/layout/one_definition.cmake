# cmake -DNM=<nm> -P one_definition.cmake <library.a>...
#
# Fails when one external name is defined for good (a function or a variable
# of text, data, read-only data or zeroed data: nm's T, D, R and B) in two
# object files of the project's libraries, in one library or in two. The
# linker takes the first it finds and drops the other without a word, so a
# program may run the other library's function under the same name. Weak
# definitions (inline functions, template instances, vtables) are made to
# be merged, and are not counted.
cmake_minimum_required(VERSION 3.25)

if(NOT NM)
  message(FATAL_ERROR "one_definition.cmake: give the nm program as -DNM=")
endif()

# The libraries are the arguments after the script's own path.
set(libraries "")
set(script_seen FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(index RANGE 1 ${last})
  set(argument "${CMAKE_ARGV${index}}")
  if(script_seen)
    list(APPEND libraries "${argument}")
  elseif(argument STREQUAL CMAKE_SCRIPT_MODE_FILE)
    set(script_seen TRUE)
  endif()
endforeach()
if(NOT libraries)
  message(FATAL_ERROR "one_definition.cmake: name the libraries to check")
endif()

# name -> "library[object]" of its first definition, kept as variables.
set(faults "")
foreach(library ${libraries})
  execute_process(COMMAND "${NM}" --defined-only --extern-only --format=posix -A "${library}"
                  OUTPUT_VARIABLE listing RESULT_VARIABLE failed ERROR_VARIABLE errors)
  if(failed)
    message(FATAL_ERROR "${NM} could not read ${library}: ${errors}")
  endif()
  get_filename_component(library_name "${library}" NAME)
  # POSIX format, with -A: "<library>[<object>]: <name> <type> <value> <size>".
  # Mangled names hold no ";", so each line is one item of a list.
  string(REPLACE "\n" ";" strong "${listing}")
  list(FILTER strong INCLUDE REGEX "\\]: [^ ]+ [TDRB] ")
  foreach(line ${strong})
    string(REGEX MATCH "\\[([^]]*)\\]: ([^ ]+) " found "${line}")
    set(object "${library_name}[${CMAKE_MATCH_1}]")
    set(name "${CMAKE_MATCH_2}")
    if(DEFINED "first_${name}")
      list(APPEND faults "${name}: in ${first_${name}} and in ${object}")
    else()
      set("first_${name}" "${object}")
    endif()
  endforeach()
endforeach()

if(faults)
  list(LENGTH faults count)
  string(REPLACE ";" "\n  " shown "${faults}")
  message(FATAL_ERROR "${count} external name(s) defined twice in the project's libraries:\n  ${shown}")
endif()
list(LENGTH libraries count)
message(STATUS "every external name is defined once in the ${count} libraries")
