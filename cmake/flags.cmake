# Compiler settings for every target, native and cross, set once here: the toolchain files
# in cmake/toolchains name the compilers and the emulator and add no flags of their own.
# The viewer's doubles must round the same way on every machine: no fused multiply-add
# contraction (GCC fuses a * b + c on arm64 unless told not to) and no fast-math, whatever
# the processor. They come after CMAKE_CXX_FLAGS on the command line, so a -Ofast or
# -ffast-math given there cannot undo them.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
# A project that takes the run-time in keeps its own build type.
if(NOT CMAKE_BUILD_TYPE AND CMAKE_SOURCE_DIR STREQUAL CMAKE_CURRENT_SOURCE_DIR)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "" FORCE)
endif()

add_compile_options(-ffp-contract=off -fno-fast-math)
# 64-bit file offsets on the 32-bit Pi build as well: a DRM dumb buffer is mapped at the fake
# offset the kernel hands out, which a 64-bit kernel puts beyond 4 GiB, also for 32-bit programs.
add_compile_definitions(_FILE_OFFSET_BITS=64)
set(PROJECT_WARNINGS -Wall -Wextra)
if(WERROR)
  list(APPEND PROJECT_WARNINGS -Werror)
endif()

if(SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
