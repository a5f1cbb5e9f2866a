#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the main build, then
# the core again under AddressSanitizer and UndefinedBehaviorSanitizer with a
# short fuzz run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

CXX=clang++ cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DKVL_BUILD_GUI=OFF -DKVL_BUILD_BENCH=OFF -DKVL_SANITIZE=ON -DKVL_FUZZ=ON
cmake --build build-sanitize -j "$jobs"
ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
