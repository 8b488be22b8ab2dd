# 64-bit ARM (Debian arm64): Raspberry Pi 3, Zero 2 and later running a 64-bit system.
# The tests run on an emulated Cortex-A53, the oldest 64-bit core of the boards.
set(TORUS_TRIPLET aarch64-linux-gnu)
set(TORUS_PROCESSOR aarch64)
set(TORUS_QEMU qemu-aarch64)
set(TORUS_QEMU_CPU cortex-a53)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
