# Cross-compiles Trelm Audit for 64-bit Windows with Debian's MinGW-w64.
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# scripts/windows-build does this after it has put the third-party code in
# place. The POSIX thread model is the one whose C++ library has std::thread
# and std::mutex; everything is linked statically, so the .exe needs no DLL
# beyond those of Windows itself.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TRELM_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TRELM_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TRELM_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TRELM_MINGW_TRIPLE}-windres)

# Headers and libraries only from the MinGW tree and the folders below, never
# the build machine's own /usr/include.
set(CMAKE_FIND_ROOT_PATH /usr/${TRELM_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# ctest runs the Windows test programs through wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)

# The third-party code that Debian ships only for Linux, laid out by
# scripts/windows-build: the single-header HTTP library, SQLite's
# amalgamation, and a folder that holds nothing but the JSON library's headers.
set(TRELM_WINDOWS_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build/windows-deps"
    CACHE PATH "Third-party code for the Windows build")
set(TRELM_HTTPLIB_INCLUDE_DIR "${TRELM_WINDOWS_DEPS}/httplib")
set(TRELM_SQLITE_SOURCE_DIR "${TRELM_WINDOWS_DEPS}/sqlite")
set(TRELM_JSON_INCLUDE_DIR "${TRELM_WINDOWS_DEPS}/include")
set(TRELM_GOOGLETEST_SOURCE_DIR /usr/src/googletest)
