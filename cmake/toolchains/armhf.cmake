# 32-bit ARM with hardware floating point: a Raspberry Pi's 32-bit system.
set(WANDRICK_CROSS_TRIPLET arm-linux-gnueabihf)
set(WANDRICK_CROSS_PROCESSOR arm)
set(WANDRICK_CROSS_QEMU qemu-arm)
set(WANDRICK_DEBIAN_ARCH armhf)
# Every object is built by one compiler: GCC 7.1's change of how ARM passes some
# arguments, which g++ notes at each use, concerns only code built by older ones.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
set(WANDRICK_CROSS_LOADER ld-linux-armhf.so.3)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
