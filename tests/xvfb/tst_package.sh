#!/usr/bin/env bash
# Corvane installed like a desktop program: `cmake --install` and the Debian
# package put the binary, the menu entry and the icon where the desktop finds
# them; the package names every library the binary needs; unpacked into a
# scratch root, the installed binary starts and Alt+Q ends it with 0.
# Usage: tst_package.sh CPACK CMAKE BUILD-DIR ICON.xpm
source "$(dirname "$0")/lib.sh"
cpack=$1 cmake=$2 build=$3 icon_xpm=$4

expected_files="./usr/bin/corvane
./usr/bin/corvane-capture
./usr/bin/corvane-convert
./usr/share/applications/corvane.desktop
./usr/share/icons/hicolor/32x32/apps/corvane.png"

# --- cmake --install into a prefix of its own
"$cmake" --install "$build" --prefix "$XVFB_WORK/prefix" >"$XVFB_WORK/install.log" 2>&1 \
  || { cat "$XVFB_WORK/install.log" >&2; fail "cmake --install failed"; }
installed=$(cd "$XVFB_WORK/prefix" && find . -type f | sort)
[[ "$installed" == "${expected_files//.\/usr/.}" ]] || fail "cmake --install put in: $installed"

# --- the Debian package
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$XVFB_WORK/pkg" >"$XVFB_WORK/cpack.log" 2>&1 \
  || { cat "$XVFB_WORK/cpack.log" >&2; fail "cpack failed"; }
debs=("$XVFB_WORK"/pkg/*.deb)
[[ ${#debs[@]} == 1 && -f "${debs[0]}" ]] || fail "cpack made no single .deb: ${debs[*]}"
deb=${debs[0]}
[[ "$(dpkg-deb -f "$deb" Package)" == corvane ]] || fail "package not named corvane"
[[ "$(dpkg-deb -f "$deb" Architecture)" == "$(dpkg --print-architecture)" ]] || fail "wrong architecture"
packaged=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
[[ "$packaged" == "$expected_files" ]] || fail "the package holds: $packaged"

# Every shared library the binary loads is the package's dependency, and so is
# Qt's platform plugin, which Qt opens at run time.
depends=$(dpkg-deb -f "$deb" Depends)
note "Depends: $depends"
# depends_on PACKAGE: a dependency of its own (version and alternatives aside).
depends_on() {
  local item
  while read -r item; do
    [[ "${item%% *}" == "$1" ]] && return 0
  done < <(tr ',' '\n' <<<"$depends")
  return 1
}
depends_on qt6-qpa-plugins || fail "no dependency on qt6-qpa-plugins"
root="$XVFB_WORK/root"
dpkg -x "$deb" "$root"
binary="$root/usr/bin/corvane"
for program in corvane corvane-convert corvane-capture; do
  [[ -x "$root/usr/bin/$program" ]] || fail "usr/bin/$program is not executable"
  # (ldd tells where each needed library is found; readelf which ones are needed.)
  needed=$(readelf -d "$root/usr/bin/$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  [[ -n "$needed" ]] || fail "readelf found no needed libraries in $program"
  while read -r soname path; do
    grep -qxF "$soname" <<<"$needed" || continue
    owner=$(dpkg -S "$path" 2>/dev/null | head -1 | cut -d: -f1 || true)
    [[ -n "$owner" ]] || owner=$(dpkg -S "$(realpath "$path")" 2>/dev/null | head -1 | cut -d: -f1 || true)
    [[ -n "$owner" ]] || fail "no package holds $path"
    depends_on "$owner" || fail "$program: $soname comes from $owner, which the package does not depend on"
  done < <(ldd "$root/usr/bin/$program" | awk '$2 == "=>" && $3 ~ /^\// {print $1, $3}')
done

# The command-line programs run as installed, with no display at all.
version=$(dpkg-deb -f "$deb" Version)
for program in corvane-convert corvane-capture; do
  shown=$(env -u DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/$program" --version) || fail "$program --version failed"
  [[ "$shown" == "$program (Corvane) $version" ]] || fail "$program --version says: $shown"
  env -u DISPLAY "$root/usr/bin/$program" --help | grep -q "^Usage: $program " || fail "$program --help"
done
screen="$XVFB_WORK/screen.grb"
head -c 18 /dev/zero >"$screen"
head -c 2176 /dev/zero | tr '\0' '\377' >>"$screen"
env -u DISPLAY "$root/usr/bin/corvane-convert" --png "$screen" || fail "the installed corvane-convert failed"
[[ "$(identify -format '%wx%h' "$XVFB_WORK/screen.PNG")" == 131x64 ]] || fail "the installed corvane-convert wrote no 131 x 64 PNG"

# The menu entry is valid, runs the installed binary and names the installed icon.
desktop="$root/usr/share/applications/corvane.desktop"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "the desktop entry is not valid"
else
  note "desktop-file-validate not installed: the entry's syntax is not checked"
fi
field() { sed -n "s/^$1=//p" "$desktop"; }
[[ "$(field Name)" == Corvane ]] || fail "menu entry not named Corvane"
[[ -n "$(field Comment)" && -n "$(field Categories)" ]] || fail "menu entry without comment or categories"
[[ -x "$root/usr/bin/$(field Exec)" ]] || fail "menu entry runs $(field Exec), not the installed binary"
png="$root/usr/share/icons/hicolor/32x32/apps/$(field Icon).png"
[[ -f "$png" ]] || fail "menu entry's icon $(field Icon) not in the icon theme"
[[ "$(identify -format '%wx%h' "$png")" == 32x32 ]] || fail "icon is not 32 x 32"
differ=$(compare -metric AE "$png" "$icon_xpm" null: 2>&1 || true)
[[ "$differ" == 0 ]] || fail "the installed icon is not the window's icon ($differ pixels differ)"

# --- the installed binary starts, shows Form1 and ends with Alt+Q
xvfb_start
start_app "$binary"
xprop -id "$WIN" WM_CLASS | grep -q "\"$(field StartupWMClass)\"" || fail "window class is not the entry's StartupWMClass"
keys alt+q
expect_exit 0  # Alt+Q
echo "PASS"
