#!/usr/bin/env bash
# Stages the installation tree with `cmake --install` into a scratch prefix, checks its files,
# and starts the calendar and the help viewer from it: the calendar, started from another
# folder under a Russian locale, must find its catalog; the help viewer, asked for
# "gardora_ru.chm" in bin/ as the calendar asks, must open "Gardora_ru.chm".
set -euo pipefail
build=$1
source_dir=$2
prefix=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$prefix"
}
trap cleanup EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

status=0
expected=(bin/Gardora bin/hh bin/gardora.ini bin/Gardora.chm bin/Gardora_ru.chm
          share/locale/ru/LC_MESSAGES/gardora.mo share/locale/Gardora.po
          share/locale/Gardora_ru.po How_to_make_translate.txt Gardora.desktop
          share/gardora/ephemeris/sun.bin share/gardora/ephemeris/moon.bin
          share/gardora/ephemeris/moon_distance.bin)
for picture in "$source_dir"/app/data/pixmaps/*.png; do
  [ -e "$picture" ] && expected+=("share/pixmaps/$(basename "$picture")")
done
for file in "${expected[@]}"; do
  if [ ! -e "$prefix/$file" ]; then
    echo "not staged: $file"
    status=1
  fi
done
grep -q '^Type=Link$' "$prefix/Gardora.desktop" || { echo "Gardora.desktop is no link"; status=1; }
grep -q '^URL=https\?://' "$prefix/Gardora.desktop" || { echo "Gardora.desktop has no URL"; status=1; }

# The Sun's and the Moon's tables are stored once, beside the programs that read them.
python3 - "$prefix" <<'PY' || status=1
import sys
prefix = sys.argv[1]
sample = open(prefix + "/share/gardora/ephemeris/moon.bin", "rb").read()[40:40 + 256]
for program in ("bin/Gardora", "bin/gardora-report"):
    if sample in open(f"{prefix}/{program}", "rb").read():
        print(f"{program} carries the Moon's table")
        sys.exit(1)
PY
# A program without the tables sums the series and comes to the same report.
report_args=(--year 2024 --month 2 --work 0 --plant 7)
with_tables=$(TZ=UTC "$prefix/bin/gardora-report" "${report_args[@]}")
mkdir -p "$prefix/alone/bin"
cp "$prefix/bin/gardora-report" "$prefix/alone/bin/"
cp -r "$prefix/lib" "$prefix/alone/"
without_tables=$(TZ=UTC "$prefix/alone/bin/gardora-report" "${report_args[@]}")
[ -n "$with_tables" ] && [ "$with_tables" = "$without_tables" ] ||
  { echo "the report without the tables differs"; status=1; }

. "$source_dir/tests/x_session.sh"
if [ -z "${DISPLAY:-}" ]; then
  echo "no display: the programs were not started"
  ci_set && exit 1
  exit $status
fi

(cd / && exec env LC_ALL=ru_RU.UTF-8 "$prefix/bin/Gardora") &
calendar=$!
pids+=($calendar)
(cd "$prefix/bin" && exec ./hh gardora_ru.chm) &
help=$!
pids+=($help)

# Each program's own window (up to 60 s: a cold font cache on a busy machine can hold up the
# first one); a calendar or viewer of another run with the same title does not count.
wait_window_of $calendar '^Гардора 1\.0$' >/dev/null ||
  { echo "the staged calendar showed no Russian title"; status=1; }
wait_window_of $help '^Справка Гардоры$' >/dev/null ||
  { echo "the staged help viewer did not open Gardora_ru.chm"; status=1; }
exit $status
