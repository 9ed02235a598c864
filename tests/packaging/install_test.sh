#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks what the desktop sees:
# a valid menu entry naming the prefix's program, the program's data beside
# it, the setup files' MIME type (by name and by content), the icons and the
# udev rule.  Usage: install_test.sh BUILD_DIR MIME_PROBE
set -euo pipefail
build=$1
probe=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

fail() { echo "install test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log" >&2; fail "install failed"; }

entry=$prefix/share/applications/qel.desktop
[[ -f $entry ]] || fail "no menu entry"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || fail "desktop-file-validate refuses $entry"
else
  echo "install test: desktop-file-validate missing (desktop-file-utils), not validated" >&2
fi
grep -qx "Exec=$prefix/bin/QEL %f" "$entry" || fail "Exec does not name $prefix/bin/QEL"
grep -qx "TryExec=$prefix/bin/QEL" "$entry" || fail "TryExec does not name $prefix/bin/QEL"
grep -qx "Icon=qel" "$entry" || fail "Icon is not qel"
[[ -x $prefix/bin/QEL ]] || fail "no program"

# Each entry starts its program from this prefix, whose bin is not on PATH.
for name in qel qel-tessarin; do
  file=$prefix/share/applications/$name.desktop
  [[ -f $file ]] || fail "no menu entry $name.desktop"
  command=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$file")
  found=$(cd "$work" && PATH='' "$BASH" -c 'command -v -- "$1"' _ "$command") || fail "$name.desktop: $command not found without PATH"
  [[ -x $found && ! -d $found ]] || fail "$name.desktop: $command is no program"
done

# The program's data folder is <program folder>/../share/qel.
data=$prefix/bin/../share/qel
for f in Manual.pdf Images/logx.bmp "DSP Frequency Response Measurement/merovantus"; do
  [[ -e "$data/$f" ]] || fail "data file missing: $f"
done

for size in 16 22 24 32 48 64 128 256; do
  [[ -f $prefix/share/icons/hicolor/${size}x$size/apps/qel.png ]] || fail "icon $size missing"
  [[ -f $prefix/share/icons/hicolor/${size}x$size/mimetypes/application-x-qel-setup.png ]] || fail "type icon $size missing"
done
[[ -f $prefix/lib/udev/rules.d/70-qel.rules ]] || fail "udev rule missing"
[[ -f $prefix/share/mime/packages/qel.xml ]] || fail "MIME type missing"

if command -v update-mime-database >/dev/null; then
  [[ -f $prefix/share/mime/mime.cache ]] || fail "the install did not update the MIME database"
  printf 'QEL_1001\0rest' >"$work/no-extension"
  printf 'anything' >"$work/named.qel"
  types=$(XDG_DATA_DIRS=$prefix/share QT_QPA_PLATFORM=offscreen "$probe" "$work/named.qel" "$work/no-extension")
  [[ $types == $'application/x-qel-setup\napplication/x-qel-setup' ]] || fail "typed as: $types"
else
  echo "install test: update-mime-database missing (shared-mime-info), types not checked" >&2
fi
if command -v update-desktop-database >/dev/null; then
  grep -q '^application/x-qel-setup=qel.desktop' "$prefix/share/applications/mimeinfo.cache" ||
    fail "mimeinfo.cache does not map the type to qel.desktop"
fi
echo "install test: passed"
