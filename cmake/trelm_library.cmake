# trelm_library(NAME PUBLIC_HEADERS header... [CONFIGURED_HEADERS header...])
# trelm_library(NAME EVERY_HEADER_PUBLIC)
#
# Builds every .cpp of the current folder (but main.cpp) into trelm_NAME and
# declares which of the folder's headers other folders may include: this call
# is the one list of a library's public headers.
#
# Every header is still included as "<folder>/<header>.hpp", but no library
# has the project root on its include path. Its own sources reach the whole
# folder through a link in the build tree (private/<folder> -> the folder);
# the targets that link it get only public/<folder>/, which holds a link to
# each public header and to each header configured from its <header>.in. A
# library that includes another folder's internal header does not compile.
# The target keeps its folder and its list in TRELM_FOLDER and
# TRELM_PUBLIC_HEADERS (empty for EVERY_HEADER_PUBLIC), for tests/layout/.
function(trelm_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "EVERY_HEADER_PUBLIC" "" "PUBLIC_HEADERS;CONFIGURED_HEADERS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "trelm_library(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(arg_EVERY_HEADER_PUBLIC AND (arg_PUBLIC_HEADERS OR arg_CONFIGURED_HEADERS))
    message(FATAL_ERROR "trelm_library(${name}): EVERY_HEADER_PUBLIC takes no list of headers")
  endif()
  if(NOT arg_EVERY_HEADER_PUBLIC AND NOT arg_PUBLIC_HEADERS)
    message(FATAL_ERROR "trelm_library(${name}): name its PUBLIC_HEADERS, or say EVERY_HEADER_PUBLIC")
  endif()

  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(root ${PROJECT_BINARY_DIR}/include/${name})
  # The links are made afresh at each configure (removing a link never
  # touches what it names), so a header taken off the list is gone; a
  # configured header is written beside them, and rewritten only when its
  # text changes.
  file(REMOVE_RECURSE ${root}/private ${root}/public)
  file(MAKE_DIRECTORY ${root}/private ${root}/public)
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/private/${folder} SYMBOLIC)
  if(arg_EVERY_HEADER_PUBLIC)
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/public/${folder} SYMBOLIC)
  else()
    file(MAKE_DIRECTORY ${root}/public/${folder})
    foreach(header ${arg_PUBLIC_HEADERS})
      if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${header})
        message(FATAL_ERROR "trelm_library(${name}): no public header ${folder}/${header}")
      endif()
      file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${root}/public/${folder}/${header} SYMBOLIC)
    endforeach()
    foreach(header ${arg_CONFIGURED_HEADERS})
      configure_file(${header}.in ${root}/configured/${header} @ONLY)
      file(CREATE_LINK ${root}/configured/${header} ${root}/public/${folder}/${header} SYMBOLIC)
    endforeach()
  endif()

  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  add_library(trelm_${name} STATIC ${sources})
  target_include_directories(trelm_${name} PRIVATE ${root}/private PUBLIC ${root}/public)
  target_link_libraries(trelm_${name} PRIVATE trelm_warnings PUBLIC trelm_settings)
  set_property(TARGET trelm_${name} PROPERTY TRELM_PUBLIC_HEADERS ${arg_PUBLIC_HEADERS} ${arg_CONFIGURED_HEADERS})
  set_property(TARGET trelm_${name} PROPERTY TRELM_FOLDER ${folder})
endfunction()
