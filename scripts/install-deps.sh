#!/usr/bin/env bash
# Installs, as root on Debian 12, what building, running and testing need.
# Does nothing when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  clang libclang-rt-14-dev          # sanitizer and fuzz builds
  libgtest-dev libbenchmark-dev
  libsqlite3-dev                    # the frame history
  sox multimon-ng                   # the Morse evaluation harness's peer decoder and its resampling
  ebook2cw                          # the harness's recordings keyed by another generator
  fldigi                            # the harness's second peer decoder (morse_eval --fldigi, run by hand)
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev libgl-dev libxkbcommon-dev
  libpulse-dev                      # the sound server's sources, monitors included, and capture (PipeWire serves it too)
  libsndfile1-dev                   # recordings: WAV, FLAC, OGG read (kvlorb4-morse, the window), FLAC written
  pulseaudio pulseaudio-utils       # the tests' private sound server, pactl and paplay
  fonts-liberation fonts-dejavu-core
  xvfb xauth                        # a display for the program where there is none
  desktop-file-utils appstream      # validate the installed desktop entry and metainfo
  groff-base                        # check the manual pages
  locales
  time strace                       # the decoder benchmark: CPU, peak memory, write calls
  socat                             # the UDP listening benchmark's baseline receiver
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi

# A locale with a decimal comma, so tests can show that numbers keep their
# point whatever the user's locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' >> /etc/locale.gen
  locale-gen >/dev/null
fi
