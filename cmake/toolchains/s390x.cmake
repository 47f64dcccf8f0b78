# IBM Z: a 64-bit machine that keeps its numbers big-endian.
set(WANDRICK_CROSS_TRIPLET s390x-linux-gnu)
set(WANDRICK_CROSS_PROCESSOR s390x)
set(WANDRICK_CROSS_QEMU qemu-s390x)
set(WANDRICK_DEBIAN_ARCH s390x)
set(WANDRICK_CROSS_LOADER ld64.so.1)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
