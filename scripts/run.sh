#!/usr/bin/env bash
# Installs what is missing, builds, and decodes the sample pass to CSV.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target kvlorb4-decode
exec ./build/app/kvlorb4-decode samples/pass-12-34.txt
