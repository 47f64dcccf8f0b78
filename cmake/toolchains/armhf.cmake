# 32-bit ARM with hardware floating point: a Raspberry Pi's 32-bit system.
set(WANDRICK_CROSS_TRIPLET arm-linux-gnueabihf)
set(WANDRICK_CROSS_PROCESSOR arm)
set(WANDRICK_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
