#!/bin/sh
# Installs the Debian packages the test suite needs: the build tools
# (cmake, make, g++, GoogleTest), clang with its sanitizer and fuzzer
# runtime, the libraries of the --docx output (zlib, libpng), and the
# oracles the tests read documents back with: wpd2text, antiword,
# LibreOffice (headless), halibut, pandoc, and poppler's PDF tools.
# Installs only what is missing and refreshes the package lists only then;
# safe to run again. Needs root (or sudo); never reads standard input.
set -eu

packages="cmake make g++ libgtest-dev clang libclang-rt-dev zlib1g-dev libpng-dev
libwpd-tools antiword libreoffice-writer-nogui halibut pandoc poppler-utils"

missing=""
for pkg in $packages; do
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
    case "$status" in
        *"install ok installed"*) ;;
        *) missing="$missing $pkg" ;;
    esac
done

if [ -z "$missing" ]; then
    echo "test dependencies: all installed"
    exit 0
fi

echo "test dependencies: installing$missing"
if [ "$(id -u)" -eq 0 ]; then
    sudo=""
else
    sudo="sudo"
fi
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q </dev/null
# shellcheck disable=SC2086
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q $missing </dev/null
