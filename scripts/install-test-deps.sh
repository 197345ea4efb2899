#!/bin/sh
# Installs the Debian packages the test suite needs: the build tools and
# libraries (cmake, make, g++, pkg-config; zlib, minizip and libpng for
# paludra's DOCX output and its pictures), the test tools (GoogleTest, clang
# with its sanitizer and fuzzer runtime), and the oracles and tools the tests
# read documents back with: wpd2text, antiword, LibreOffice (headless) with
# the Liberation fonts and a Chinese face (WenQuanYi Micro Hei), halibut,
# pandoc, poppler's PDF tools, unzip, zip, xmllint and libxml2 (the DOCX tests
# validate every part against the Office Open XML schemas), and the headless
# browser the tests of the HTML site drive (chromium with its WebDriver
# through Python's selenium) with html5lib as the HTML5 parser. With --build,
# only what building the programs needs
# (scripts/demo.sh).
# Installs only what is missing and refreshes the package lists only then;
# safe to run again. Needs root (or sudo); never reads standard input.
set -eu

packages="cmake make g++ pkg-config zlib1g-dev libminizip-dev libpng-dev"
if [ "${1:-}" != "--build" ]; then
    packages="$packages libgtest-dev clang libclang-rt-dev
libwpd-tools antiword libreoffice-writer-nogui fonts-liberation2 fonts-wqy-microhei halibut pandoc poppler-utils
unzip zip libxml2-utils libxml2-dev chromium chromium-driver python3-selenium python3-html5lib python3-uno"
fi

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
