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
set(dosFlags "-m16 -march=i386 -mno-sse -mno-mmx -fno-pie -fno-pic -fno-stack-protector -fno-asynchronous-unwind-tables -ffunction-sections -fdata-sections -fno-tree-loop-distribute-patterns -fno-gnu-unique")
set(CMAKE_CXX_FLAGS_INIT "${dosFlags} -fno-exceptions -fno-rtti -fno-threadsafe-statics -D_GLIBCXX_EXTERN_TEMPLATE=0")
set(CMAKE_ASM_FLAGS_INIT "${dosFlags}")
