#!/bin/sh
# Installs the Debian packages the build and the test suite need: zlib,
# minizip, libpng and pkg-config for the DOCX output and its pictures; as
# oracles and tools wpd2text, antiword, LibreOffice (headless), pandoc,
# poppler's pdffonts, pdftotext, pdfimages and pdftoppm, unzip, xmllint,
# halibut and the Liberation fonts; clang with its runtime libraries for
# the fuzz targets. Installs only what is missing and refreshes the package
# lists only then; safe to run again.
set -eu

packages="pkg-config zlib1g-dev libminizip-dev libpng-dev libwpd-tools antiword libreoffice-writer-nogui pandoc
poppler-utils unzip libxml2-utils fonts-liberation2 halibut clang libclang-rt-14-dev"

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
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update </dev/null
# shellcheck disable=SC2086
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q $missing </dev/null
