#!/usr/bin/env bash
# Builds the Debian package with cpack from the build folder's install rules and checks it as
# Debian's tools do: its file list and dependencies, the programs' hardening, lintian (no error
# and no hardening tag), the desktop entry, the AppStream metadata and both manual pages; then
# unpacks it into a scratch root and runs the report tool from there.
# Usage: package_test.sh <build-folder>
set -uo pipefail
build=$1
if ! command -v dpkg-deb >/dev/null; then
  echo "SKIPPED: dpkg-deb is missing, so no package can be built (tools/deps.sh installs dpkg-dev)"
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log"
  echo "FAIL: cpack could not build the package"
  exit 1
fi
debs=("$scratch"/out/gardora_*_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { ls -R "$scratch/out"; echo "FAIL: no gardora_<version>_<arch>.deb"; exit 1; }
deb=${debs[0]}
echo "package: $(basename "$deb")"
[ "$(basename "$deb")" = "gardora_1.0.0_$(dpkg --print-architecture).deb" ] ||
  fail "unexpected package name $(basename "$deb")"

# File list.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$scratch/files"
for file in /usr/bin/gardora /usr/bin/gardora-report /usr/lib/gardora/hh \
  /usr/share/gardora/Gardora.chm /usr/share/gardora/Gardora_ru.chm /usr/share/gardora/gardora.ini \
  /usr/share/gardora/pixmaps/logo.png /usr/share/gardora/ephemeris/moon.bin \
  /usr/share/gardora/ephemeris/sun.bin /usr/share/gardora/ephemeris/moon_distance.bin \
  /usr/share/locale/ru/LC_MESSAGES/gardora.mo /usr/share/icons/hicolor/48x48/apps/gardora.png \
  /usr/share/icons/hicolor/16x16/apps/gardora.png /usr/share/applications/gardora.desktop \
  /usr/share/metainfo/example.gardora.Gardora.metainfo.xml /usr/share/man/man1/gardora.1.gz \
  /usr/share/man/man1/gardora-report.1.gz /usr/share/doc/gardora/copyright; do
  grep -qx -- "$file" "$scratch/files" || fail "the package lacks $file"
done
# Only /usr, no private copy of a library, nothing of the wizard's tree.
grep -v '^/usr\(/\|$\)' "$scratch/files" | grep -v '^/$' && fail "files outside /usr"
grep -E '\.so(\.|$)' "$scratch/files" && fail "the package ships a library"
grep -E '/(uninstall|CRVInstaller2|Gardora|gardora\.ini)$' "$scratch/files" | grep -v /share/gardora/ &&
  fail "the package holds files of the wizard's tree"

# Dependencies: the packages of the linked libraries (from dpkg-shlibdeps) and libical's, which
# is opened only when a calendar is written.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library_package in libgtk2.0-0 libglib2.0-0 libnova-0.16-0 libchm1 libgeonames0 libc6 \
  libical3; do
  grep -Eq "(^|, )$library_package( |,|$)" <<<"$depends" || fail "Depends lacks $library_package"
done
grep -Eq '(^|, )libical3 \(>= 3\.0\.16\)(,|$)' <<<"$depends" ||
  fail "Depends does not ask for libical3 (>= 3.0.16), the version of its shlibs file"

if command -v lintian >/dev/null; then
  lintian --display-info --tag-display-limit 0 "$deb" >"$scratch/lintian.log" 2>&1
  cat "$scratch/lintian.log"
  grep -q '^E: ' "$scratch/lintian.log" && fail "lintian reports errors"
  # hardening-no-fortify-functions (info) also names a program whose every fortifiable call was
  # proven safe at compile time, as the calendar's read of a whole buffer is; the readelf checks
  # below show that the build fortifies.
  grep ' hardening-' "$scratch/lintian.log" | grep -v ' hardening-no-fortify-functions ' &&
    fail "lintian reports missing hardening"
else
  fail "lintian is missing (tools/deps.sh installs it)"
fi

root=$scratch/root
dpkg-deb -x "$deb" "$root"

# Debian's hardening on the shipped programs, read from their ELF headers: position-independent,
# read-only relocations bound at start, and a stack protector.
# Each listing is read whole before it is searched: under pipefail a grep -q that leaves early
# would fail the pipe.
for program in usr/bin/gardora usr/bin/gardora-report usr/lib/gardora/hh; do
  elf=$root/$program
  header=$(readelf -hW "$elf")
  dynamic=$(readelf -dW "$elf")
  segments=$(readelf -lW "$elf")
  symbols=$(readelf --dyn-syms -W "$elf")
  grep -Eq '^ *Type: +DYN ' <<<"$header" || fail "$program is not position-independent"
  grep -Eq '\(FLAGS_1\).*\bPIE\b' <<<"$dynamic" || fail "$program is not marked PIE"
  grep -q '^ *GNU_RELRO ' <<<"$segments" || fail "$program has no RELRO segment"
  grep -Eq '\(BIND_NOW\)|\(FLAGS\).*\bBIND_NOW\b|\(FLAGS_1\).*\bNOW\b' <<<"$dynamic" ||
    fail "$program is not bound at start (no BIND_NOW)"
  grep -q ' __stack_chk_fail@' <<<"$symbols" || fail "$program has no stack protector"
done
# A program calls the checked form of a C function only where the buffer's size is known and the
# call not already proven safe, so not every program has one; the report tool's printing does.
symbols=$(readelf --dyn-syms -W "$root/usr/bin/gardora-report")
grep -Eq ' __(f|s|sn|v|vf|vsn)?printf_chk@' <<<"$symbols" ||
  fail "gardora-report was built without _FORTIFY_SOURCE"

desktop-file-validate "$root/usr/share/applications/gardora.desktop" || fail "desktop-file-validate"
grep -q '^Categories=.*;' "$root/usr/share/applications/gardora.desktop" || fail "no Categories"
grep -q '^Name\[ru\]=Гардора$' "$root/usr/share/applications/gardora.desktop" || fail "no Russian name"
grep -q '^Comment\[ru\]=' "$root/usr/share/applications/gardora.desktop" || fail "no Russian comment"
appstreamcli validate --no-net "$root/usr/share/metainfo/example.gardora.Gardora.metainfo.xml" ||
  fail "appstreamcli validate"
for page in gardora gardora-report; do
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$root/usr/share/man/man1/$page.1.gz" 2>"$scratch/man.err")
  [ $? -eq 0 ] || fail "man -l $page"
  [ -s "$scratch/man.err" ] && { cat "$scratch/man.err"; fail "man warns on $page(1)"; }
  grep -q 'EXIT STATUS' <<<"$text" || fail "$page(1) has no exit status"
done

# The tables are stored once: the programs carry none of their bytes.
python3 - "$root" <<'PY' || status=1
import sys
root = sys.argv[1]
table = open(root + "/usr/share/gardora/ephemeris/moon.bin", "rb").read()
sample = table[40:40 + 256]
for program in ("usr/bin/gardora", "usr/bin/gardora-report"):
    if sample in open(f"{root}/{program}", "rb").read():
        print(f"FAIL: {program} carries the Moon's table")
        sys.exit(1)
PY

# Run from the scratch root: the version and a month, which must be the build's month.
export LANG=en_US.UTF-8 TZ=Europe/Berlin
unset LC_ALL LANGUAGE
version=$("$root/usr/bin/gardora-report" --version) || fail "--version failed"
[ "$version" = "gardora-report 1.0" ] || fail "--version printed '$version'"
month=$("$root/usr/bin/gardora-report" --work weeding --plant carrot) || fail "a month from the package failed"
expected=$("$build/bin/gardora-report" --work 3 --plant 7)
[ -n "$month" ] && [ "$month" = "$expected" ] || fail "the package's report differs from the build's"
title=$(head -n1 <<<"$month")
[ "$title" = "Gardora ($(LC_ALL=en_US.UTF-8 date +'%B %Y'))." ] || fail "not the current month: $title"
russian=$(LC_ALL=ru_RU.UTF-8 "$root/usr/bin/gardora-report" --work прополка --plant морковь | head -n1)
[[ "$russian" == "Гардора ("* ]] || fail "the package's catalog was not found: $russian"

# The calendar from the scratch root under a Russian locale: its catalog, and F1 starts the
# package's help viewer from /usr/lib/gardora on the help file in /usr/share/gardora.
wait_window() { # title-regex; prints the window's id, waits up to 60 s
  local id
  for _ in $(seq 1 600); do
    id=$(LC_ALL=C.UTF-8 xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
if [ -n "${DISPLAY:-}" ]; then
  home=$scratch/home
  mkdir -p "$home/config" "$scratch/run"
  chmod 700 "$scratch/run"
  (cd / && exec env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$scratch/run" \
    LC_ALL=ru_RU.UTF-8 "$root/usr/bin/gardora") &
  calendar=$!
  if window=$(wait_window '^Гардора 1\.0$'); then
    xdotool mousemove 0 0 windowfocus --sync "$window" key F1
    if help=$(wait_window '^Справка Гардоры$'); then
      viewer=$(xdotool getwindowpid "$help")
      [ "$(readlink "/proc/$viewer/exe")" = "$root/usr/lib/gardora/hh" ] ||
        fail "the help came from $(readlink "/proc/$viewer/exe")"
      kill "$viewer"
    else
      fail "F1 in the packaged calendar showed no Russian help"
    fi
  else
    fail "the packaged calendar showed no Russian title"
  fi
  kill "$calendar"
  wait "$calendar" 2>/dev/null
  [ -e "$root/usr/bin/gardora.ini" ] && fail "the calendar wrote into /usr/bin"
else
  echo "no display: the packaged calendar was not started"
fi

[ $status -eq 0 ] && echo "the package passed every check"
exit $status
