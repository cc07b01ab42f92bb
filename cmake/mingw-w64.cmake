# Cross build for 64-bit Windows with MinGW-w64 (Debian: g++-mingw-w64-x86-64-posix), tests
# run under Wine (Debian: wine64):
#   cmake -S . -B build-win -G Ninja --toolchain cmake/mingw-w64.cmake
#   cmake --build build-win && ctest --test-dir build-win
# That builds the portable core. With a static Qt for Windows (scripts/build-qt-windows.sh
# prints where it is) the programs too:
#   cmake ... -DUARTBURN_QT_WINDOWS=/var/cache/uartburn/qt6-windows-<hash>
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triplet x86_64-w64-mingw32)

# The posix thread model: std::thread and std::mutex need it.
set(CMAKE_C_COMPILER ${triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${triplet}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Qt for Windows is found there; its moc, rcc and uic are the host's (qt6-base-dev), of the same
# version.
if(UARTBURN_QT_WINDOWS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${UARTBURN_QT_WINDOWS})
  list(APPEND CMAKE_PREFIX_PATH ${UARTBURN_QT_WINDOWS})
  set(QT_HOST_PATH /usr CACHE PATH "Where the host's Qt tools are")
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "The host Qt's CMake files")
endif()

# The runtime is linked in, so the tests run under Wine without MinGW's DLLs on its path.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(UARTBURN_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT UARTBURN_WINE)
  find_program(UARTBURN_WINE NAMES wine64 wine)
endif()
if(UARTBURN_WINE)
  # Quiet, and with a Wine prefix of the build's own, so that nothing depends on the user's
  # home or an earlier prefix.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env WINEDEBUG=-all
      WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix ${UARTBURN_WINE})
endif()
