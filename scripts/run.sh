#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it in the sample working directory.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh program
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build --target lawcompare sample_workdir

cd build/sample-workdir
exec ../app/lawcompare
