# What every cross build with one of Debian's cross compilers shares; the file of each
# target sets WANDRICK_CROSS_TRIPLET, WANDRICK_CROSS_PROCESSOR, WANDRICK_CROSS_QEMU,
# WANDRICK_CROSS_LOADER (its dynamic loader's name) and WANDRICK_DEBIAN_ARCH (its
# packages' architecture) first. The target's programs and tests run under qemu-user,
# with the cross compiler's libraries.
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

# The target's dynamic loader is run by name, with the cross libraries as its path,
# rather than giving qemu the libraries' folder as the root (-L): qemu would take that
# folder for every absolute path, "/" among them, and a program that opens the root
# (as the file services do, to walk a path from it) would find the cross libraries
# there instead of this machine's files.
set(CMAKE_CROSSCOMPILING_EMULATOR ${WANDRICK_CROSS_QEMU} /usr/${WANDRICK_CROSS_TRIPLET}/lib/${WANDRICK_CROSS_LOADER}
    --library-path /usr/${WANDRICK_CROSS_TRIPLET}/lib)
