# What every cross build with one of Debian's cross compilers shares; the file of each
# target sets WANDRICK_CROSS_TRIPLET, WANDRICK_CROSS_PROCESSOR, WANDRICK_CROSS_QEMU and
# WANDRICK_DEBIAN_ARCH (its packages' architecture) first. The target's programs and
# tests run under qemu-user, with the cross compiler's libraries as the target's root.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${WANDRICK_CROSS_PROCESSOR})
set(CMAKE_CXX_COMPILER ${WANDRICK_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${WANDRICK_CROSS_TRIPLET})

set(CMAKE_FIND_ROOT_PATH /usr/${WANDRICK_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The host's own .pc files describe host libraries: only the target's are looked at.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${WANDRICK_CROSS_TRIPLET}/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

set(CMAKE_CROSSCOMPILING_EMULATOR ${WANDRICK_CROSS_QEMU} -L /usr/${WANDRICK_CROSS_TRIPLET})
