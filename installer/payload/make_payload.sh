#!/usr/bin/env bash
# Stages the calendar's installation tree with the install rules and, when it differs from the
# tree packed last time, packs it into data.7z (7z, LZMA) and writes uninstall.txt, the list of
# its folders (parents first) and then its files, one relative path a line, and unpacked_bytes,
# the room the unpacked tree takes (every file's size rounded up to 4096-byte blocks, and a block
# for every folder). All come from the same staged tree and are renamed into place together, so
# they always describe the same entries.
# Usage: make_payload.sh <build-folder> <output-folder> <7zz>
set -euo pipefail
build=$1
out=$2
seven_zip=$3
stage=$out/tree
fresh=$out/tree.new

rm -rf "$fresh"
# The tree goes exactly where it is asked for, whatever DESTDIR the build runs with.
DESTDIR= cmake --install "$build" --prefix "$fresh" --strip >/dev/null

if [ -d "$stage" ] && [ -f "$out/data.7z" ] && [ -f "$out/uninstall.txt" ] &&
  [ -f "$out/unpacked_bytes" ] &&
  diff -r "$stage" "$fresh" >/dev/null 2>&1; then
  rm -rf "$fresh"
  exit 0
fi
# Without the old outputs an interrupted run cannot pass for an up-to-date one next time.
rm -f "$out/data.7z" "$out/uninstall.txt" "$out/unpacked_bytes"
rm -rf "$stage"
mv "$fresh" "$stage"

# Sorted byte-wise, a folder comes before everything inside it.
(
  cd "$stage"
  find . -mindepth 1 -type d | LC_ALL=C sort
  find . -mindepth 1 ! -type d | LC_ALL=C sort
) | sed 's|^\./||' >"$out/uninstall.txt.new"

find "$stage" -mindepth 1 -printf '%y %s\n' |
  awk '{ if ($1 == "d") total += 4096; else total += int(($2 + 4095) / 4096) * 4096 }
       END { printf "%d\n", total }' >"$out/unpacked_bytes.new"

rm -f "$out/data.7z.new"
(cd "$stage" && "$seven_zip" a -t7z -m0=lzma -bd -bso0 -bsp0 "$out/data.7z.new" -- *)
mv "$out/data.7z.new" "$out/data.7z"
mv "$out/uninstall.txt.new" "$out/uninstall.txt"
mv "$out/unpacked_bytes.new" "$out/unpacked_bytes"
