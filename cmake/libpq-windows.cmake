# libpq for Windows from scripts/build-libpq-windows.sh (UARTBURN_LIBPQ_WINDOWS is its folder):
# the target uartburn_libpq, and uartburn_deploy_libpq_runtime(PROGRAM...) to put libpq.dll
# and the OpenSSL DLLs it loads beside the programs, so that they run from the build tree as
# from the zip.
set(UARTBURN_LIBPQ_DLLS libpq.dll libssl-3-x64.dll libcrypto-3-x64.dll)
foreach(file include/libpq-fe.h lib/libpq.a)
  if(NOT EXISTS "${UARTBURN_LIBPQ_WINDOWS}/${file}")
    message(FATAL_ERROR "UARTBURN_LIBPQ_WINDOWS=${UARTBURN_LIBPQ_WINDOWS} has no ${file}: give "
                        "the folder scripts/build-libpq-windows.sh printed")
  endif()
endforeach()
foreach(dll ${UARTBURN_LIBPQ_DLLS})
  if(NOT EXISTS "${UARTBURN_LIBPQ_WINDOWS}/bin/${dll}")
    message(FATAL_ERROR "UARTBURN_LIBPQ_WINDOWS=${UARTBURN_LIBPQ_WINDOWS} has no bin/${dll}")
  endif()
endforeach()
add_library(uartburn_libpq SHARED IMPORTED GLOBAL)
set_target_properties(uartburn_libpq PROPERTIES
  IMPORTED_LOCATION "${UARTBURN_LIBPQ_WINDOWS}/bin/libpq.dll"
  IMPORTED_IMPLIB "${UARTBURN_LIBPQ_WINDOWS}/lib/libpq.a"
  INTERFACE_INCLUDE_DIRECTORIES "${UARTBURN_LIBPQ_WINDOWS}/include")

function(uartburn_deploy_libpq_runtime)
  set(commands "")
  foreach(program ${ARGN})
    foreach(dll ${UARTBURN_LIBPQ_DLLS})
      list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy_if_different
           "${UARTBURN_LIBPQ_WINDOWS}/bin/${dll}" "$<TARGET_FILE_DIR:${program}>")
    endforeach()
  endforeach()
  add_custom_target(uartburn_libpq_runtime ALL ${commands}
                    COMMENT "libpq's and OpenSSL's DLLs beside the programs" VERBATIM)
  foreach(program ${ARGN})
    add_dependencies(uartburn_libpq_runtime ${program})
  endforeach()
endfunction()
