# Run at every build (cmake -P): writes OUTPUT from TEMPLATE with UARTBURN_TOOL_VERSION, the
# project's VERSION plus the commit it was built from ("0.3.0+g1a2b3c4", "-dirty" when tracked
# files differ from it; the plain version outside a git checkout or without git). The file is
# only rewritten when the text changes, so an unchanged tree rebuilds nothing.
find_package(Git QUIET)
set(UARTBURN_TOOL_VERSION "${VERSION}")
if(GIT_FOUND)
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --short=7 HEAD
    OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
  if(NOT failed AND commit MATCHES "^[0-9a-f]+$")
    set(UARTBURN_TOOL_VERSION "${VERSION}+g${commit}")
    # A changed timestamp alone is no change.
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" update-index -q --refresh
      OUTPUT_QUIET ERROR_QUIET)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" diff-index --quiet HEAD --
      RESULT_VARIABLE dirty OUTPUT_QUIET ERROR_QUIET)
    if(dirty)
      string(APPEND UARTBURN_TOOL_VERSION "-dirty")
    endif()
  endif()
endif()
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
