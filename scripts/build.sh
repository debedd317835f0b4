#!/usr/bin/env bash
# build.sh <release|asan>: configures and builds one build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
# ccache, when present, shares compiled objects between build folders and checkouts.
launcher=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR="$PWD"
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
case "${1:-release}" in
  release)
    # Release optimisation with assertions kept (no NDEBUG).
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -g1" \
      -DDECKMENDER_WERROR=ON "${launcher[@]}" >/dev/null
    cmake --build build -j "$jobs"
    ;;
  asan)
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
      -DDECKMENDER_SANITIZE=ON -DDECKMENDER_BENCH=OFF -DDECKMENDER_WERROR=ON "${launcher[@]}" >/dev/null
    cmake --build build-asan -j "$jobs"
    ;;
  *)
    echo "usage: build.sh release|asan" >&2
    exit 2
    ;;
esac
