#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Gardora need, when missing,
# and generates the two locales the program and its tests use. Run as root.
# Usage: tools/deps.sh [run]   (run: only what building and starting the calendar needs)
set -euo pipefail

# Building every program, and starting the calendar under Xvfb with a screenshot.
packages=(
  build-essential cmake pkg-config
  libgtk2.0-dev libnova-dev gettext libchm-dev fp-utils xdg-utils xdg-user-dirs tzdata locales
  libical-dev libgeonames-dev 7zip librsvg2-bin libglib2.0-dev-bin
  xvfb xauth x11-utils imagemagick xdotool
)
if [ "${1:-}" != run ]; then
  # The tests, the benchmarks and the Debian package's checks.
  packages+=(
    git desktop-file-utils x11-apps libgail-common
    googletest libgtest-dev libgmock-dev libbenchmark-dev python3 python3-ephem python3-icalendar
    poppler-utils
    dpkg-dev lintian appstream man-db
  )
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The Russian and English locales drive the interface language and the week start.
need_gen=0
for loc in ru_RU.UTF-8 en_US.UTF-8; do
  if ! locale -a 2>/dev/null | grep -qix "${loc/UTF-8/utf8}"; then
    sed -i "s/^# *\(${loc} UTF-8\)/\1/" /etc/locale.gen
    grep -q "^${loc} UTF-8" /etc/locale.gen || echo "${loc} UTF-8" >> /etc/locale.gen
    need_gen=1
  fi
done
if [ $need_gen -eq 1 ]; then
  locale-gen
fi
