# Cross-build of vexel.exe for 64-bit Windows with Debian's mingw-w64 (posix
# threads flavour, so std::thread and std::mutex are available).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VEXEL_MINGW_PREFIX x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${VEXEL_MINGW_PREFIX}-gcc-posix ${VEXEL_MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${VEXEL_MINGW_PREFIX}-g++-posix ${VEXEL_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${VEXEL_MINGW_PREFIX}-windres)

# The third-party libraries that scripts/windows-deps.sh cross-builds from
# Debian's source packages (static, with headers and pkg-config files) sit
# in a cache outside the tree: VEXEL_WINDOWS_DEPS (a CMake or environment
# variable), by default build-windows/deps. They are found the way the
# Linux build finds its own (find_package, pkg_check_modules), ahead of
# what Debian ships for mingw (zlib).
if(NOT VEXEL_WINDOWS_DEPS)
	if(DEFINED ENV{VEXEL_WINDOWS_DEPS} AND NOT "$ENV{VEXEL_WINDOWS_DEPS}" STREQUAL "")
		set(VEXEL_WINDOWS_DEPS "$ENV{VEXEL_WINDOWS_DEPS}")
	else()
		set(VEXEL_WINDOWS_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build-windows/deps")
	endif()
endif()
get_filename_component(VEXEL_WINDOWS_DEPS "${VEXEL_WINDOWS_DEPS}" ABSOLUTE)
set(VEXEL_WINDOWS_DEPS "${VEXEL_WINDOWS_DEPS}" CACHE PATH "Cache of the cross-built Windows libraries (scripts/windows-deps.sh)")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VEXEL_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH ${VEXEL_WINDOWS_DEPS}/prefix /usr/${VEXEL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees only the target's libraries, and answers with what a
# static link needs (the private libraries too).
set(ENV{PKG_CONFIG_LIBDIR} "${VEXEL_WINDOWS_DEPS}/prefix/lib/pkgconfig:/usr/${VEXEL_MINGW_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(PKG_CONFIG_ARGN --static)

# A self-contained executable: no libstdc++, libgcc, winpthread or other
# DLLs need to travel with it.
set(ZLIB_USE_STATIC_LIBS ON)
set(OPENSSL_USE_STATIC_LIBS ON)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
