# Cross-builds the Windows programs on Linux with mingw-w64 (Debian: g++-mingw-w64-x86-64-posix).
# The posix thread model gives std::thread and std::mutex; -static makes korrbsl.exe one file
# that needs no DLLs beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KORR_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KORR_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORR_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KORR_MINGW_PREFIX}-windres)

# Libraries and headers come from the mingw tree only, never from the build machine's /usr;
# programs (the firmware embedder, pkg-config) still run from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${KORR_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} /usr/${KORR_MINGW_PREFIX}/lib/pkgconfig)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Release programs without their symbol tables: a smaller file to hand out.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
# Windows 7 and later: the console control handler, GetTickCount64, the device setup calls.
add_compile_definitions(_WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX
    # gmtime_r and localtime_r from the runtime's thread-safe wrappers.
    _POSIX_THREAD_SAFE_FUNCTIONS)

# Test programs run under wine (Debian's wine runs a 64-bit program with wine64).
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
