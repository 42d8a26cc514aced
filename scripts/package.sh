#!/usr/bin/env bash
# Builds the Debian packages from the default build (building it first only where it is not up to
# date), checks them with lintian, then unpacks the desktop package into a throw-away folder and
# runs the demo walk from there with an empty home: the settings, the store and the exports must
# land in that home's XDG folders and nowhere else; the server package, unpacked, manages a user in a
# new store. The packages end up in build/default/packages.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root="$PWD"
bash scripts/setup.sh
[ -f build/default/CMakeCache.txt ] || cmake --preset default >/dev/null
cmake --build --preset default
rm -rf build/default/packages
(cd build/default && cpack -G DEB >/dev/null)
shopt -s nullglob
debs=(build/default/packages/*.deb)
[ ${#debs[@]} -gt 0 ] || { echo "package: no package was made" >&2; exit 1; }
for deb in "${debs[@]}"; do
  # lintian refuses to run as root without saying so; its errors fail the build, warnings are shown.
  lintian --allow-root --fail-on error "$deb"
  echo "package: $deb"
done

# The desktop package, unpacked and run as a user with nothing yet.
desktop=(build/default/packages/znhost_*.deb)
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/root" "$work/home/.config" "$work/cwd" "$work/shots"
dpkg-deb -x "${desktop[0]}" "$work/root"
printf 'XDG_DOCUMENTS_DIR="$HOME/Documents"\n' > "$work/home/.config/user-dirs.dirs"
mkdir -p "$work/home/Documents"
listing() { (cd "$1" && find . -mindepth 1 | LC_ALL=C sort); }
listing "$work/root" > "$work/root.before"
listing "$work/home" > "$work/home.before"
(cd "$work/cwd" && env -i PATH=/usr/bin:/bin HOME="$work/home" LANG=C.UTF-8 \
  "$work/root/usr/bin/znhost" --today 2026-03-16 --shots "$work/shots" \
  --script "$work/root/usr/share/znhost/scripts/demo.zns" >/dev/null)
listing "$work/root" | cmp -s - "$work/root.before" || { echo "package: the run wrote into the unpacked tree" >&2; exit 1; }
[ -z "$(ls -A "$work/cwd")" ] || { echo "package: the run wrote into its current folder" >&2; exit 1; }
new="$(listing "$work/home" | comm -13 "$work/home.before" -)"
stray="$(printf '%s\n' "$new" | grep -vE '^\./(\.config/znhost(/.*)?|\.local/(share|state)/znhost(/.*)?|\.local|\.local/share|\.local/state|Documents/.*)$' || true)"
[ -z "$stray" ] || { echo "package: the run wrote outside the user's XDG folders:" >&2; echo "$stray" >&2; exit 1; }
for want in ./.local/share/znhost/znhost.db ./Documents/短期理财运作期.pdf; do
  printf '%s\n' "$new" | grep -qxF "$want" || { echo "package: $want is missing after the run" >&2; exit 1; }
done
printf '%s\n' "$new" | grep -q '^\./Documents/.*\.xlsx$' || { echo "package: no workbook in Documents" >&2; exit 1; }
[ "$(stat -c %a "$work/home/.local/share/znhost")" = 700 ] || { echo "package: the data folder is not private" >&2; exit 1; }
echo "package: the unpacked desktop ran the demo and wrote only into the user's folders"

# The server package, unpacked: it finds its libraries and manages users in a new store that only
# its owner may read.
server=(build/default/packages/znserver_*.deb)
mkdir -p "$work/server"
dpkg-deb -x "${server[0]}" "$work/server"
[ "$(stat -c %a "$work/server/etc/znserver/znserver.conf")" = 640 ] || { echo "package: the server's configuration is not 0640" >&2; exit 1; }
"$work/server/usr/bin/znserver" --help >/dev/null
"$work/server/usr/bin/znserver" --db "$work/server/store.db" add-user 9 "测试" >/dev/null
printf 'a long enough password\n' | "$work/server/usr/bin/znserver" --db "$work/server/store.db" --password-cost minimum set-password 9 >/dev/null
[ "$(stat -c %a "$work/server/store.db")" = 600 ] || { echo "package: the server's new store is not private" >&2; exit 1; }
echo "package: the unpacked server made a private store and a user with a password"
