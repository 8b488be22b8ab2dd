# Shared part of the Debian cross toolchains. The including file sets TORUS_TRIPLET
# (the GNU triplet of Debian's cross compiler), TORUS_PROCESSOR, TORUS_QEMU and TORUS_QEMU_CPU.
#
# Target libraries come from two places: the cross compiler's own C and C++ libraries under
# /usr/<triplet>, and Debian multiarch packages (libpng-dev:<arch>, zlib1g-dev:<arch>) under
# /usr/lib/<triplet>. Test programs run through qemu-user; ctest and gtest_discover_tests
# call them through CMAKE_CROSSCOMPILING_EMULATOR.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${TORUS_PROCESSOR})
set(CMAKE_C_COMPILER ${TORUS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TORUS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${TORUS_TRIPLET})

# Search the cross compiler's tree first, then the multiarch folders of the host.
set(CMAKE_FIND_ROOT_PATH /usr/${TORUS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# pkg-config must report the target's .pc files, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${TORUS_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# The loader and the C/C++ libraries the program was linked against are the cross
# compiler's (-L); multiarch libraries such as libpng are then found in their usual
# folders. LD_LIBRARY_PATH keeps ld.so and libc from one package: without it the loader
# would pick the multiarch libc, which may be a different build than its own.
find_program(TORUS_QEMU_PATH ${TORUS_QEMU})
if(NOT TORUS_QEMU_PATH)
  message(WARNING "${TORUS_QEMU} not found (Debian package qemu-user): tests cannot run")
  set(TORUS_QEMU_PATH ${TORUS_QEMU})
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${TORUS_QEMU_PATH} -cpu ${TORUS_QEMU_CPU} -L /usr/${TORUS_TRIPLET}
    -E LD_LIBRARY_PATH=/usr/${TORUS_TRIPLET}/lib)
