#!/usr/bin/env bash
# Installs every Debian package needed to build, test and run the system. Idempotent.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6svg6-dev qt6-qpa-plugins libgl-dev qt6-translations-l10n
  libdcmtk-dev dcmtk
  libsqlite3-dev sqlite3
  libsodium-dev
  libgtest-dev googletest
  fonts-noto-cjk fonts-dejavu-core
  xvfb xauth x11-apps imagemagick poppler-utils bc
  e2fsprogs mount xfsprogs ntfs-3g
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
