# One interface target carries the language level, the warnings and the sanitizers,
# so every library and program of the project is built the same way.
option(RQ_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(RQ_WERROR "Treat every warning as an error (the test command turns it on)" OFF)
option(RQ_BUILD_FUZZ "Build the fuzz targets of fuzz/ with libFuzzer (clang only; the fuzz build alone turns it on)" OFF)
option(RQ_FAST_LINKER "Link with lld where it is installed" ON)

add_library(rq_options INTERFACE)
target_compile_features(rq_options INTERFACE cxx_std_20)
# One include root: every include is spelled from the project's root folder.
target_include_directories(rq_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_options(rq_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wold-style-cast
                                            -Woverloaded-virtual -Wnon-virtual-dtor -Wcast-qual)
target_compile_definitions(rq_options INTERFACE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII
                                                QT_NO_URL_CAST_FROM_STRING)
# A change of one library relinks every program and test on it, about ninety; GNU ld
# takes seconds for each of them, lld a fraction. What is linked stays the same.
if(RQ_FAST_LINKER)
  find_program(RQ_LLD ld.lld)
  if(RQ_LLD)
    target_link_options(rq_options INTERFACE -fuse-ld=lld)
  endif()
endif()
if(RQ_WERROR)
  target_compile_options(rq_options INTERFACE -Werror)
endif()
# The sanitized and fuzz builds are read through their reports, whose stacks need the
# file and line alone, and line tables take a good part less to compile and link than
# full debug information.
if(RQ_SANITIZE)
  target_compile_options(rq_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                              -fno-sanitize-recover=undefined -g1)
  target_link_options(rq_options INTERFACE -fsanitize=address,undefined)
endif()

# Everything of ours that a fuzz target links carries the coverage that guides the fuzzer
# and both sanitizers; the libFuzzer driver itself is linked into the targets alone.
if(RQ_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "RQ_BUILD_FUZZ needs clang (CC=clang-14 CXX=clang++-14)")
  endif()
  target_compile_options(rq_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined
                                              -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g1)
  target_link_options(rq_options INTERFACE -fsanitize=address,undefined)
endif()

set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
