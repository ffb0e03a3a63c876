#!/usr/bin/env bash
# Installs from Debian's packages whatever the build and the tests need and
# the machine does not have yet.
set -euo pipefail
# ccache: rebuilds on this machine compile only what changed.
# clang-tidy-22: the checks the ci preset runs (tools/cached-clang-tidy).
# tshark (with text2pcap): the independent HART-IP decoder our frames are checked against.
# libssl-dev: TLS with pre-shared keys for secured HART-IP sessions.
# librestinio-dev: HTTP and WebSocket for `ddhost web`; chromium: the browser its tests drive.
# libsqlite3-dev: the history of a fleet.
packages=(cmake ninja-build ccache g++ clang-format clang-tidy-22 libcli11-dev nlohmann-json3-dev
          libgtest-dev libgmock-dev libbenchmark-dev libasio-dev libssl-dev librestinio-dev libsqlite3-dev
          tshark chromium)
# Node.js with npm, from Debian when the machine has neither.
command -v npm >/dev/null || packages+=(nodejs npm)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    # env passes the setting through sudo; tshark asks a question otherwise.
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi
# The page's chart library and the browser tests' driver, at the versions package-lock.json records.
cd "$(dirname "$0")/.."
if ! npm ls --silent >/dev/null 2>&1; then
    npm ci --no-audit --no-fund --loglevel=error
fi
