# 32-bit ARM, hard float (Debian armhf): Raspberry Pi 2 and later running a 32-bit system.
# Debian's compiler targets ARMv7-A with VFPv3-D16; the tests run on an emulated Cortex-A7
# (the Pi 2's core), so nothing newer than the oldest supported board slips in.
set(TORUS_TRIPLET arm-linux-gnueabihf)
set(TORUS_PROCESSOR arm)
set(TORUS_QEMU qemu-arm)
set(TORUS_QEMU_CPU cortex-a7)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
