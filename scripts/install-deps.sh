#!/usr/bin/env bash
# Installs the Debian packages that are missing; does nothing when all are there.
#   install-deps.sh program   what the program needs to build and run
#   install-deps.sh [all]     that, and what the tests, benchmarks, fuzzers and desktop tests need
set -euo pipefail

# xdg-utils: xdg-open, through which documents are handed to the desktop's viewer.
program=(cmake ninja-build g++ qt6-base-dev pkgconf libxcb1-dev fonts-dejavu-core fonts-liberation2 xdg-utils)
testing=(libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev libxcb-xtest0-dev xvfb openbox
         locales)

case "${1:-all}" in
  program) packages=("${program[@]}") ;;
  all) packages=("${program[@]}" "${testing[@]}") ;;
  *) echo "usage: $0 [program|all]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" != "install ok installed" ]; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
