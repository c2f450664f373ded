# trelm_embed(TARGET SYMBOL FILE): compiles FILE's bytes into TARGET as
#   const std::string_view trelm::SYMBOL;
# The source is generated at build time, so editing FILE rebuilds it.
function(trelm_embed target symbol file)
  get_filename_component(input ${file} ABSOLUTE)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DSYMBOL=${symbol}
            -P ${PROJECT_SOURCE_DIR}/cmake/embed_file.cmake
    DEPENDS ${input} ${PROJECT_SOURCE_DIR}/cmake/embed_file.cmake
    COMMENT "Embedding ${file} as trelm::${symbol}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
