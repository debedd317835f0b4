#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing the program need.
# Idempotent and non-interactive: packages already present are left alone.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git valgrind
  clang libclang-rt-14-dev
  zlib1g-dev libminizip-dev
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
  libpoppler-cpp-dev poppler-utils
  libxcb1-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libreoffice-impress
  xvfb xauth
  fp-utils
  zip unzip
  ccache xdotool imagemagick
  xdg-utils xchm
  openbox x11-utils tesseract-ocr tesseract-ocr-eng
  fonts-dejavu-core fonts-dejavu-extra
  # Chinese, Japanese and Korean letters in file names (5 MB installed)
  fonts-wqy-microhei
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
