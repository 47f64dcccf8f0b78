# 64-bit ARM: a Raspberry Pi's 64-bit system.
set(WANDRICK_CROSS_TRIPLET aarch64-linux-gnu)
set(WANDRICK_CROSS_PROCESSOR aarch64)
set(WANDRICK_CROSS_QEMU qemu-aarch64)
set(WANDRICK_DEBIAN_ARCH arm64)
set(WANDRICK_CROSS_LOADER ld-linux-aarch64.so.1)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
