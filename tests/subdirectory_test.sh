#!/usr/bin/env bash
# Takes the library into another project with add_subdirectory, as a program
# that vendors it would, and checks that it is a good neighbour there: the
# parent's build type is left alone, the library is built without the
# project's warnings-as-errors, none of the tests, benchmarks, programs or
# fuzz targets (and so none of GTest, giflib, Google Benchmark) is asked for,
# and the library links into a shared library (position-independent code).
#   subdirectory_test.sh <source dir>
set -euo pipefail
source=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

mkdir "$scratch/parent"
cat >"$scratch/parent/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(parent LANGUAGES CXX)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
add_subdirectory("$source" quendrel)
foreach(target avanim avface encode_bench read_bench read_gif_fuzz agif_read_test gifdump)
  if(TARGET \${target})
    message(FATAL_ERROR "the parent got \${target}")
  endif()
endforeach()
add_library(plugin SHARED plugin.cpp)
target_link_libraries(plugin PRIVATE quendrel::quendrel)
CMAKE
cat >"$scratch/parent/plugin.cpp" <<'CPP'
#include <cstdint>
#include <vector>

#include "agif.h"

// A one-pixel GIF in memory, from inside a shared library.
std::vector<std::uint8_t> OnePixel() {
  using namespace quendrel;
  std::vector<std::uint8_t> out;
  GIFGlobalStruct* global = AllocateGlobal();
  global->width = 1;
  global->height = 1;
  global->palette = AllocatePalette();
  global->palette->totalcolors = 2;
  GIFImageStruct* image = AllocateImage();
  image->palette = global->palette;
  if (SetImageWidth(image, 1) == Status::kOk && SetImageHeight(image, 1) == Status::kOk) {
    WriteGlobal(global, &out);
    WriteImage(global, image, &out);
    EndGIF(&out);
  }
  DeallocateImage(image);
  DeallocateGlobal(global);
  return out;
}
CPP

cmake -S "$scratch/parent" -B "$scratch/build" >"$scratch/configure.log" 2>&1 || {
  cat "$scratch/configure.log"
  exit 1
}
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$scratch/build/CMakeCache.txt")
if [ -n "$build_type" ]; then
  echo "the parent's build type became '$build_type'"
  exit 1
fi
if grep -q -- '-Werror' "$scratch/build/compile_commands.json"; then
  echo "the library was built with -Werror in the parent"
  exit 1
fi
cmake --build "$scratch/build" -j 2 >"$scratch/build.log" 2>&1 || {
  cat "$scratch/build.log"
  exit 1
}
test -f "$scratch/build/libplugin.so"
echo "the library builds inside another project and links into a shared library"
