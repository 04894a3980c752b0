#!/usr/bin/env bash
# make install / make uninstall: puts both programs, the manual page and the
# documentation under DESTDIR/PREFIX, or removes exactly what it put there.
#
# usage: scripts/install.sh install|uninstall
#   BUILD    folder of the built programs (default build)
#   PREFIX   where the programs live once installed (default /usr/local)
#   DESTDIR  a staging folder in front of PREFIX (default none)
#
# One list (manifest) names every installed file, so that uninstall removes
# the same files that install wrote. The manual page names the installed
# guide: its @DOCDIR@ becomes PREFIX/share/doc/runner (without DESTDIR,
# which is not where the files end up). runner32.1 is a link to runner64.1,
# which describes both programs. Folders are left in place, except the
# documentation's own, which go when they are empty.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
PREFIX=${PREFIX:-/usr/local}
DESTDIR=${DESTDIR:-}
root=$DESTDIR$PREFIX
docdir=share/doc/runner

# KIND<TAB>SOURCE<TAB>TARGET (relative to root): a program, a page (its
# @DOCDIR@ filled in), a plain file or a link (SOURCE is what it points to).
manifest() {
  printf 'program\t%s\tbin/runner64\n' "$BUILD/runner64"
  printf 'program\t%s\tbin/runner32\n' "$BUILD/runner32"
  printf 'page\tdocs/runner64.1\tshare/man/man1/runner64.1\n'
  printf 'link\trunner64.1\tshare/man/man1/runner32.1\n'
  printf 'file\tdocs/guide.md\t%s/guide.md\n' "$docdir"
  printf 'file\tREADME.md\t%s/README.md\n' "$docdir"
  for f in examples/*.c; do printf 'file\t%s\t%s/%s\n' "$f" "$docdir" "$f"; done
}

put() {
  local kind=$1 src=$2 dst=$root/$3
  mkdir -p "$(dirname "$dst")"
  case $kind in
    program) install -m 755 "$src" "$dst" ;;
    file) install -m 644 "$src" "$dst" ;;
    page) sed "s|@DOCDIR@|$PREFIX/$docdir|g" "$src" >"$dst" && chmod 644 "$dst" ;;
    link) ln -sfn "$src" "$dst" ;;
  esac
}

case ${1:-} in
  install)
    for p in "$BUILD/runner64" "$BUILD/runner32"; do
      [ -x "$p" ] || { echo "install: $p is not built (run make first)" >&2; exit 1; }
    done
    manifest | while IFS=$'\t' read -r kind src dst; do put "$kind" "$src" "$dst"; done
    echo "installed under $root" ;;
  uninstall)
    manifest | while IFS=$'\t' read -r kind src dst; do rm -f "$root/$dst"; done
    for d in "$root/$docdir/examples" "$root/$docdir"; do
      [ -d "$d" ] && rmdir --ignore-fail-on-non-empty "$d"
    done
    echo "removed from $root" ;;
  *) echo "usage: $0 install|uninstall" >&2; exit 2 ;;
esac
