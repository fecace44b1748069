#!/usr/bin/env bash
# Fails when a text that the calendar program or the help viewer marks for translation, with _() or N_(), has no
# finished translation in a message catalog: absent, empty or fuzzy. Names every such text with
# the place that marks it. Other gettext calls (the catalog header, GTK+'s own domain) are not
# ours to translate and are left out.
# Usage: tools/check_catalog.sh [catalog.po...]   (default: every catalog in app/data/po)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

catalogs=("$@")
if [ ${#catalogs[@]} -eq 0 ]; then
  catalogs=(app/data/po/*.po)
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The sources of the programs that speak from the catalog: the calendar (the shell, the engine,
# the window), the report tool, the help viewer hh, and the platform layer they link.
mapfile -t sources < <(find app helpviewer platform -type f \( -name '*.cpp' -o -name '*.h' \) |
  LC_ALL=C sort)
if [ ${#sources[@]} -eq 0 ]; then
  echo "check_catalog: no sources found under app/, helpviewer/ or platform/" >&2
  exit 1
fi

# A bare --keyword drops xgettext's default keywords (gettext, dgettext, ...).
xgettext --language=C++ --from-code=UTF-8 --keyword --keyword=_ --keyword=N_ --force-po \
  --no-wrap -o "$work/marked.pot" "${sources[@]}"

# Prints the entries of a PO file other than its header as: "text"  (file:line ...)
list_entries() {
  awk 'BEGIN { RS = ""; FS = "\n" }
  {
    refs = ""; id = ""; in_id = 0
    for (i = 1; i <= NF; i++) {
      if ($i ~ /^#: /) {
        refs = refs " " substr($i, 4)
      } else if ($i ~ /^msgid /) {
        id = substr($i, 7); in_id = 1
      } else if (in_id && $i ~ /^"/) {
        id = (id == "\"\"") ? $i : substr(id, 1, length(id) - 1) substr($i, 2)
      } else {
        in_id = 0
      }
    }
    if (id != "" && id != "\"\"")
      printf "    %s  (%s)\n", id, substr(refs, 2)
  }' "$1"
}

failed=0
for po in "${catalogs[@]}"; do
  if [ ! -f "$po" ]; then
    echo "check_catalog: $po: no such catalog" >&2
    failed=1
    continue
  fi
  # Exact matches only: a guessed translation of a similar text would hide a missing one.
  msgmerge --quiet --no-fuzzy-matching --no-wrap -o "$work/merged.po" "$po" "$work/marked.pot"
  msgattrib --no-wrap --no-obsolete --untranslated --no-fuzzy -o "$work/untranslated.po" \
    "$work/merged.po"
  msgattrib --no-wrap --no-obsolete --only-fuzzy -o "$work/fuzzy.po" "$work/merged.po"

  : >"$work/report"
  for kind in untranslated fuzzy; do
    [ -s "$work/$kind.po" ] || continue
    list_entries "$work/$kind.po" >"$work/$kind.txt"
    if [ -s "$work/$kind.txt" ]; then
      case $kind in
        untranslated) echo "  without a translation:" ;;
        fuzzy) echo "  translation marked fuzzy:" ;;
      esac >>"$work/report"
      cat "$work/$kind.txt" >>"$work/report"
    fi
  done

  if [ -s "$work/report" ]; then
    count=$(grep -c '^    ' "$work/report")
    echo "check_catalog: $po lacks $count of the texts the sources mark:" >&2
    cat "$work/report" >&2
    failed=1
  else
    marked=$(list_entries "$work/marked.pot" | wc -l)
    echo "check_catalog: $po translates all $marked marked texts"
  fi
done
exit $failed
