# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads), the
# runtime linked statically so the programs run on a bare Windows (or wine).
# ZR_WINDOWS_DEPS names the prefix that tools/build-windows-deps printed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(NOT ZR_WINDOWS_DEPS AND DEFINED ENV{ZR_WINDOWS_DEPS})
  set(ZR_WINDOWS_DEPS $ENV{ZR_WINDOWS_DEPS})
endif()
set(ZR_WINDOWS_DEPS "${ZR_WINDOWS_DEPS}" CACHE PATH "Prefix of the Windows third-party libraries")
# try_compile projects see only what is passed on.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZR_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${ZR_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "${ZR_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Tests and test discovery run the programs under wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run)
set(ZLIB_USE_STATIC_LIBS ON)
# g++ 12 reports a false -Wrestrict inside libstdc++'s string concatenation at
# -O2 and above (GCC bug 105329); it is not about this code.
set(CMAKE_CXX_FLAGS_INIT "-Wno-restrict")
