# Building TOLMEX.EXE for DOS with Debian's own g++ and binutils (packages g++ and g++-multilib):
# 16-bit real-mode code (-m16: 386 instructions with size prefixes), no C or C++ library but the
# headers; src/platform gives the small runtime and the linker script writes the MZ executable.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_ASM_COMPILER gcc)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(TOLMEX_DOS ON CACHE BOOL "Build TOLMEX.EXE for DOS" FORCE)
# The program's code must fit one 64 KiB segment: arguments go in registers (every module, the
# runtime's included, is built so), the stack is kept to 4-byte steps, which DOS needs no more
# of, no function is copied for its constant arguments, none keeps a frame pointer, only the
# smallest are inlined, and equal constants are kept once.
set(dosFlags "-m16 -march=i386 -mregparm=3 -mpreferred-stack-boundary=2 -fno-ipa-cp-clone -fno-ipa-sra -fomit-frame-pointer -finline-limit=5 -mno-sse -mno-mmx -fno-pie -fno-pic -fno-stack-protector -fno-asynchronous-unwind-tables -ffunction-sections -fdata-sections -fno-tree-loop-distribute-patterns -fno-gnu-unique -fmerge-all-constants")
set(CMAKE_CXX_FLAGS_INIT "${dosFlags} -fno-exceptions -fno-rtti -fno-threadsafe-statics -D_GLIBCXX_EXTERN_TEMPLATE=0")
set(CMAKE_ASM_FLAGS_INIT "${dosFlags}")
set(CMAKE_CXX_FLAGS_MINSIZEREL "-Oz -DNDEBUG" CACHE STRING "Size before speed, wherever the two part")
