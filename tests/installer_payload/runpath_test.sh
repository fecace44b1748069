#!/usr/bin/env bash
# The programs of the staged payload tree carry RUNPATH $ORIGIN/../lib and find libnova and
# chmlib in the tree's lib/, not in the system, and libgeonames in the system; the headless
# report program runs from there.
# The installer itself needs neither: it carries them in its payload.
set -euo pipefail
tree=$(cd "$1/installer/payload/tree" && pwd)
status=0
installer=$1/bin/CRVInstaller2
if [ -x "$installer" ] && readelf -d "$installer" | grep NEEDED | grep -Eq 'libnova|libchm'; then
  echo "CRVInstaller2 needs libnova or chmlib itself"
  status=1
fi
for program in bin/Gardora bin/hh bin/gardora-report; do
  runpath=$(readelf -d "$tree/$program" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  if [ "$runpath" != '$ORIGIN/../lib' ]; then
    echo "$program: RUNPATH is '$runpath'"
    status=1
  fi
done
check_resolved() { # program library
  local where
  where=$(ldd "$tree/$1" | awk -v lib="$2" '$1 ~ "^" lib { print $3 }')
  case "$where" in
    "$tree"/bin/../lib/*) ;;
    *) echo "$1: $2 resolves to '$where'"; status=1 ;;
  esac
}
check_resolved bin/Gardora libnova
check_resolved bin/gardora-report libnova
check_resolved bin/hh libchm
# libgeonames is a system library like GTK+ (the package libgeonames0): the tree carries none,
# and the programs find it on the system.
for program in bin/Gardora bin/gardora-report; do
  where=$(ldd "$tree/$program" | awk '$1 ~ "^libgeonames" { print $3 }')
  case "$where" in
    /usr/lib/*|/lib/*) ;;
    *) echo "$program: libgeonames resolves to '$where', not to the system's"; status=1 ;;
  esac
done
if compgen -G "$tree/lib/libgeonames*" >/dev/null; then
  echo "the tree carries its own libgeonames"
  status=1
fi
report=$(cd / && LD_DEBUG=libs "$tree/bin/gardora-report" --year 2009 --month 3 --work 0 \
  --plant 7 2>&1 >/dev/null)
grep -q "trying file=$tree/bin/../lib/libnova" <<<"$report" || {
  echo "gardora-report did not load libnova from the tree"
  status=1
}
exit $status
