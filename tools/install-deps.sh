#!/usr/bin/env bash
# Installs from Debian's packages whatever the build and the tests need and
# the machine does not have yet.
set -euo pipefail
packages=(cmake ninja-build g++ clang-format libcli11-dev nlohmann-json3-dev
          libgtest-dev libgmock-dev libbenchmark-dev libasio-dev)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
