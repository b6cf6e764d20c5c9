#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Corvane installed like a Debian desktop program: `cmake --install` and the
# Debian package put the same files where the desktop, man and bash find them;
# lintian finds nothing to warn about; the manual pages render cleanly and
# describe every option; the menu entry and the AppStream data validate and
# name what the package holds; the copyright file carries the licence; the
# package names every library the binaries need; unpacked into a scratch root,
# the installed binary starts with its icon at every size and Alt+Q ends it with 0.
# Usage: tst_package.sh CPACK CMAKE BUILD-DIR SOURCE-DIR
source "$(dirname "$0")/lib.sh"
cpack=$1 cmake=$2 build=$3 source_dir=$4

app_id=io.github.corvane.Corvane
icon_sizes=(16 22 24 32 48 64 128 256)
expected_files=$(sort <<EOF
./usr/bin/corvane
./usr/bin/corvane-capture
./usr/bin/corvane-convert
./usr/share/applications/$app_id.desktop
./usr/share/bash-completion/completions/corvane
./usr/share/bash-completion/completions/corvane-capture
./usr/share/bash-completion/completions/corvane-convert
./usr/share/doc/corvane/changelog.gz
./usr/share/doc/corvane/copyright
$(for size in "${icon_sizes[@]}"; do echo "./usr/share/icons/hicolor/${size}x$size/apps/corvane.png"; done)
./usr/share/icons/hicolor/scalable/apps/corvane.svg
./usr/share/man/man1/corvane-capture.1.gz
./usr/share/man/man1/corvane-convert.1.gz
./usr/libexec/corvane/corvane-sim
./usr/share/man/man1/corvane-sim.1.gz
./usr/share/man/man1/corvane.1.gz
./usr/share/metainfo/$app_id.metainfo.xml
./usr/share/mime/packages/$app_id.xml
EOF
)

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
version=$(dpkg-deb -f "$deb" Version)

# lintian: no error and no warning (its notes for information aside).
lintian_log="$XVFB_WORK/lintian.log"
if ! lintian --fail-on error,warning --no-tag-display-limit "$deb" >"$lintian_log" 2>&1; then
  cat "$lintian_log" >&2
  fail "lintian reports the errors or warnings above, or failed"
fi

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
# Wayland's platform plugin, for a window native under a Wayland compositor.
recommends=$(dpkg-deb -f "$deb" Recommends)
depends_on qt6-wayland || grep -qE '(^|, *)qt6-wayland( |,|$)' <<<"$recommends" \
  || fail "qt6-wayland is neither a dependency nor recommended (Recommends: $recommends)"
# No maintainer scripts: dpkg's triggers of shared-mime-info and desktop-file-utils update the caches.
control_files=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's:^\./::' | grep -v '^$' | sort | tr '\n' ' ')
[[ "$control_files" == "control md5sums " ]] || fail "the package's control files: $control_files"
root="$XVFB_WORK/root"
dpkg -x "$deb" "$root"
# The day of the changelog's latest entry, which the manual pages and the AppStream release carry too.
release_day=$(date -u -d "@$(zcat "$root/usr/share/doc/corvane/changelog.gz" | dpkg-parsechangelog -l - -S Timestamp)" +%F) \
  || fail "the changelog's latest entry has no date"
binary="$root/usr/bin/corvane"
program_path() { [[ $1 == corvane-sim ]] && echo "$root/usr/libexec/corvane/$1" || echo "$root/usr/bin/$1"; }
for program in corvane corvane-convert corvane-capture corvane-sim; do
  [[ -x "$(program_path "$program")" ]] || fail "$program is not executable"
  # (ldd tells where each needed library is found; readelf which ones are needed.)
  needed=$(readelf -d "$(program_path "$program")" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  [[ -n "$needed" ]] || fail "readelf found no needed libraries in $program"
  while read -r soname path; do
    grep -qxF "$soname" <<<"$needed" || continue
    owner=$(dpkg -S "$path" 2>/dev/null | head -1 | cut -d: -f1 || true)
    [[ -n "$owner" ]] || owner=$(dpkg -S "$(realpath "$path")" 2>/dev/null | head -1 | cut -d: -f1 || true)
    [[ -n "$owner" ]] || fail "no package holds $path"
    depends_on "$owner" || fail "$program: $soname comes from $owner, which the package does not depend on"
  done < <(ldd "$(program_path "$program")" | awk '$2 == "=>" && $3 ~ /^\// {print $1, $3}')
done

# The programs answer --help and --version as installed, with no display at all;
# a wrong option is a usage error, before any display too.
for program in corvane corvane-convert corvane-capture; do
  shown=$(env -u DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/$program" --version) || fail "$program --version failed"
  [[ "$shown" == "$program (Corvane) $version" ]] || fail "$program --version says: $shown"
  env -u DISPLAY "$root/usr/bin/$program" --help | grep -q "^Usage: $program " || fail "$program --help"
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/$program" --no-such-option >/dev/null 2>"$XVFB_WORK/usage.err" || status=$?
  [[ $status == 2 ]] || fail "$program --no-such-option: exit status $status"
  grep -q "^Try '$program --help'" "$XVFB_WORK/usage.err" || fail "$program --no-such-option says: $(cat "$XVFB_WORK/usage.err")"
done
corvane_help=$(env -u DISPLAY "$root/usr/bin/corvane" --help)
grep -q 'FILE' <<<"$corvane_help" && grep -q -- '--demo' <<<"$corvane_help" || fail "corvane --help lists no FILE or --demo"
"$root/usr/libexec/corvane/corvane-sim" --help 2>&1 | grep -q -- '--end-with-parent' || fail "the packaged simulator does not run"
screen="$XVFB_WORK/screen.grb"
head -c 18 /dev/zero >"$screen"
head -c 2176 /dev/zero | tr '\0' '\377' >>"$screen"
env -u DISPLAY "$root/usr/bin/corvane-convert" --png "$screen" || fail "the installed corvane-convert failed"
[[ "$(identify -format '%wx%h' "$XVFB_WORK/screen.PNG")" == 131x64 ]] || fail "the installed corvane-convert wrote no 131 x 64 PNG"

# --- manual pages: rendered by man without a warning, each option of --help described
for page in "$root"/usr/share/man/man1/*.1.gz; do
  program=$(basename "$page" .1.gz)
  warnings=$(LC_ALL=C MANWIDTH=80 man --warnings -l -Tutf8 "$page" 2>&1 >/dev/null)
  [[ -z "$warnings" ]] || fail "man warns about $program(1): $warnings"
  [[ "$(zcat "$page" | sed -n 's/^\.TH "\{0,1\}\([^" ]*\).*/\1/p')" == "$program" ]] \
    || fail "$program(1) is titled otherwise"
  [[ "$(zcat "$page" | sed -n 's/^\.TH "[^"]*" "[^"]*" "\([^"]*\)".*/\1/p')" == "$release_day" ]] \
    || fail "$program(1) is not dated $release_day, the changelog's latest entry"
  text=$(zcat "$page" | sed 's/\\-/-/g')
  for option in $("$(program_path "$program")" --help 2>&1 | grep -oE '^ +(-[a-z], )?--[a-z-]+' | grep -oE -- '--[a-z-]+'); do
    grep -qF -- "$option" <<<"$text" || fail "$program(1) does not describe $option"
  done
done

# --- the menu entry: valid, runs the installed binary, names the installed icon
desktop="$root/usr/share/applications/$app_id.desktop"
desktop-file-validate "$desktop" || fail "the desktop entry is not valid"
field() { sed -n "s/^$1=//p" "$desktop"; }
[[ "$(field Name)" == Corvane ]] || fail "menu entry not named Corvane"
[[ -n "$(field Comment)" && -n "$(field Categories)" ]] || fail "menu entry without comment or categories"
[[ "$(field Exec)" == "corvane %f" ]] || fail "menu entry runs $(field Exec), not corvane %f"
[[ -x "$root/usr/bin/$(field Exec | cut -d' ' -f1)" ]] || fail "menu entry runs $(field Exec), not the installed binary"
mime_type=application/x-corvane-screen
[[ "$(field MimeType)" == "$mime_type;" ]] || fail "menu entry opens the types $(field MimeType)"
icon=$(field Icon)
cmp -s "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" "$source_dir/src/shell/art/corvane.svg" \
  || fail "the scalable icon $icon.svg is not the window's drawing"
# Each size drawn crisp for that size: every pixel wholly transparent, or
# wholly one of the drawing's colours; a size resampled from another blends
# neighbouring colours at every edge.
palette=$(grep -o 'fill="#[0-9a-fA-F]*"' "$source_dir/src/shell/art/corvane.svg" | cut -d'#' -f2 | tr -d '"' \
  | awk '{ c = toupper($0); if (length(c) == 3) c = substr(c, 1, 1) substr(c, 1, 1) substr(c, 2, 1) substr(c, 2, 1) substr(c, 3, 1) substr(c, 3, 1); print c }' \
  | sort -u | tr '\n' ' ')
blended() {
  convert "$1" -depth 8 -format %c histogram:info:- | grep -oE '#[0-9A-F]{8}' \
    | awk -v palette="$palette" 'BEGIN { n = split(palette, p, " "); for (i = 1; i <= n; i++) ok[p[i]] = 1 }
        { rgb = substr($0, 2, 6); alpha = substr($0, 8, 2); if (alpha != "00" && !(alpha == "FF" && rgb in ok)) print $0 }'
}
for size in "${icon_sizes[@]}"; do
  png="$root/usr/share/icons/hicolor/${size}x$size/apps/$icon.png"
  [[ "$(identify -format '%wx%h' "$png")" == "${size}x$size" ]] || fail "the $size x $size icon is not $size x $size"
  [[ -z "$(blended "$png")" ]] || fail "the $size x $size icon is blurred: colours $(blended "$png" | head -5 | tr '\n' ' ')"
  # Sizes on the drawing's grid of 16 are the 16 x 16 icon enlarged, each pixel a square block.
  if ((size % 16 == 0)); then
    convert "$root/usr/share/icons/hicolor/16x16/apps/$icon.png" -sample "${size}x$size" "$XVFB_WORK/enlarged.png"
    differ=$(compare -metric AE "$png" "$XVFB_WORK/enlarged.png" null: 2>&1 || true)
    [[ "$differ" == 0 ]] || fail "the $size x $size icon differs from the 16 x 16 one enlarged in $differ pixels"
  fi
done

# --- AppStream: valid, and naming the package's own desktop file, binaries and version
metainfo="$root/usr/share/metainfo/$app_id.metainfo.xml"
appstream_log="$XVFB_WORK/appstream.log"
appstreamcli validate --no-net "$metainfo" >"$appstream_log" 2>&1 || { cat "$appstream_log" >&2; fail "appstreamcli validate failed"; }
if grep -E '^[EW]: ' "$appstream_log"; then fail "appstreamcli validate warns"; fi
tag() { sed -n "s:.*<$1[^>]*>\(.*\)</$1>.*:\1:p" "$metainfo"; }
[[ "$(tag id)" == "$app_id" ]] || fail "the AppStream id is $(tag id)"
[[ -f "$root/usr/share/applications/$(tag launchable)" ]] || fail "AppStream launches $(tag launchable), not in the package"
[[ "$(tag binary | sort)" == "$(printf '%s\n' corvane corvane-capture corvane-convert)" ]] || fail "AppStream provides: $(tag binary)"
[[ "$(tag project_license)" == MIT && "$(tag metadata_license)" == CC0-1.0 ]] || fail "AppStream licences"
[[ "$(grep -m1 -o '<release [^>]*>' "$metainfo")" == "<release version=\"$version\" date=\"$release_day\">" ]] \
  || fail "AppStream's latest release is not $version of $release_day: $(grep -m1 -o '<release [^>]*>' "$metainfo")"

# --- the file manager: the screen files' type, its glob in any letter case, the default program
mime_xml="$root/usr/share/mime/packages/$app_id.xml"
xmllint --noout "$mime_xml" || fail "the MIME file is not well-formed XML"
grep -q "<mime-type type=\"$mime_type\">" "$mime_xml" || fail "the MIME file defines no $mime_type"
grep -q '<glob pattern="\*.grb" case-sensitive="false"/>' "$mime_xml" || fail "the MIME file's glob"
grep -q '<comment>Calculator screen</comment>' "$mime_xml" || fail "the MIME file's comment"
grep -q "<mediatype>$mime_type</mediatype>" "$metainfo" || fail "AppStream provides no $mime_type"
share="$XVFB_WORK/share"
mkdir -p "$share/mime/packages" "$share/applications"
cp /usr/share/mime/packages/freedesktop.org.xml "$share/mime/packages/"
cp "$mime_xml" "$share/mime/packages/"
cp "$desktop" "$share/applications/"
XDG_DATA_DIRS="$share" update-mime-database "$share/mime" || fail "update-mime-database failed on the package's MIME file"
update-desktop-database "$share/applications" 2>/dev/null || true
for name in SCREEN.GRB screen.grb Screen.Grb; do
  head -c 2194 /dev/zero >"$XVFB_WORK/$name"
  if command -v xdg-mime >/dev/null; then
    found=$(XDG_DATA_HOME="$share" XDG_DATA_DIRS="$share" XDG_CURRENT_DESKTOP=GNOME xdg-mime query filetype "$XVFB_WORK/$name" 2>/dev/null)
    [[ "$found" == "$mime_type" ]] || fail "xdg-mime takes $name for ${found:-nothing}"
  fi
  if command -v gio >/dev/null; then
    found=$(XDG_DATA_HOME="$share" XDG_DATA_DIRS="$share" gio info -a standard::content-type "$XVFB_WORK/$name" | sed -n 's/^ *standard::content-type: //p')
    [[ "$found" == "$mime_type" ]] || fail "gio takes $name for ${found:-nothing}"
  fi
done
if command -v gio >/dev/null; then
  # (GIO lists a program only when its Exec is found on the PATH.)
  PATH="$root/usr/bin:$PATH" XDG_DATA_HOME="$share" XDG_DATA_DIRS="$share" gio mime "$mime_type" >"$XVFB_WORK/gio-mime.txt" 2>&1 || true
  grep -q "$app_id.desktop" "$XVFB_WORK/gio-mime.txt" || fail "gio mime names no program for $mime_type: $(cat "$XVFB_WORK/gio-mime.txt")"
else
  note "gio is not installed: the default program is not checked"
fi

# --- licence: the copyright file is machine-readable and carries the LICENSE's words
copyright="$root/usr/share/doc/corvane/copyright"
[[ "$(head -1 "$copyright")" == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]] \
  || fail "the copyright file is not in the machine-readable format"
grep -q '^Files: \*$' "$copyright" && grep -q '^License: MIT$' "$copyright" || fail "the copyright file does not put the files under MIT"
grep -q 'LGPL' "$copyright" || fail "the copyright file does not say how Qt is used"
# (The stand-alone paragraph "License: MIT": its lines indented by one space, "." for an empty one.)
licence_text=$(awk 'BEGIN {RS = ""; FS = "\n"} $1 == "License: MIT" {
  for (i = 2; i <= NF; i++) {line = substr($i, 2); print (line == "." ? "" : line)}}' "$copyright")
[[ "$licence_text" == "$(sed -n '/^Permission is hereby granted/,$p' "$source_dir/LICENSE")" ]] \
  || fail "the copyright file's MIT text differs from LICENSE"
[[ "$(zcat "$root/usr/share/doc/corvane/changelog.gz" | head -1)" == "corvane ($version) "* ]] \
  || fail "the changelog's latest entry is not version $version"

# --- bash completion: each loads, completes its command and offers every option of its --help
for program in corvane corvane-convert corvane-capture; do
  # (Outside a real Tab, compopt has no completion to set options of.)
  offered=$(bash -c 'source /usr/share/bash-completion/bash_completion 2>/dev/null; source "$1" || exit 1
    function=$(complete -p "$2" | sed -nE "s/.*-F ([^ ]+).*/\1/p"); [[ -n $function ]] || exit 1
    compopt() { :; }
    COMP_WORDS=("$2" --) COMP_CWORD=1 COMP_LINE="$2 --" COMP_POINT=${#COMP_LINE}
    "$function" "$2" -- "$2"; printf "%s\n" "${COMPREPLY[@]%=}"' _ \
    "$root/usr/share/bash-completion/completions/$program" "$program") \
    || fail "the bash completion of $program does not load"
  for option in $("$root/usr/bin/$program" --help 2>&1 | grep -oE '^ +(-[a-z], )?--[a-z-]+' | grep -oE -- '--[a-z-]+'); do
    grep -qxF -- "$option" <<<"$offered" || fail "the bash completion of $program does not offer $option"
  done
done

# --- the installed binary starts, shows Form1 with the icon at every size, and ends with Alt+Q
xvfb_start
start_app "$binary"
xprop -id "$WIN" WM_CLASS | grep -q "\"$(field StartupWMClass)\"" || fail "window class is not the entry's StartupWMClass"
# _NET_WM_ICON: width, height and width x height ARGB pixels, for each size.
xprop -len 100000000 -notype -id "$WIN" 32c _NET_WM_ICON | sed 's/^[^=]*=//' | tr -d ' ' | tr ',' '\n' >"$XVFB_WORK/wm_icon"
shown_sizes=$(awk '{v[NR] = $1} END {for (i = 1; i < NR; i += 2 + v[i] * v[i + 1]) print v[i] "x" v[i + 1]}' \
  "$XVFB_WORK/wm_icon" | sort -n)
[[ "$shown_sizes" == "$(for size in "${icon_sizes[@]}"; do echo "${size}x$size"; done | sort -n)" ]] \
  || fail "the window's icon comes in: $(tr '\n' ' ' <<<"$shown_sizes")"
# The 16 x 16 one is the installed 16 x 16 icon, pixel for pixel (compared premultiplied,
# as the window system holds it, one step of rounding allowed).
awk '{v[NR] = $1} END {for (i = 1; i < NR; i += 2 + v[i] * v[i + 1]) if (v[i] == 16) for (j = 0; j < 256; j++) {
       p = v[i + 2 + j]; a = int(p / 16777216); print a, int(int(p / 65536) % 256 * a / 255 + 0.5),
       int(int(p / 256) % 256 * a / 255 + 0.5), int(p % 256 * a / 255 + 0.5)}}' "$XVFB_WORK/wm_icon" >"$XVFB_WORK/shown16"
convert "$root/usr/share/icons/hicolor/16x16/apps/$icon.png" -depth 8 rgba:- | od -An -tu1 -v | tr -s ' ' '\n' | sed '/^$/d' \
  | awk '{c[(NR - 1) % 4] = $1} NR % 4 == 0 {a = c[3]; print a, int(c[0] * a / 255 + 0.5), int(c[1] * a / 255 + 0.5), int(c[2] * a / 255 + 0.5)}' \
  >"$XVFB_WORK/installed16"
[[ $(wc -l <"$XVFB_WORK/shown16") == 256 ]] || fail "no 16 x 16 window icon to compare"
differ=$(paste -d ' ' "$XVFB_WORK/shown16" "$XVFB_WORK/installed16" | awk '{
  for (k = 1; k <= 4; k++) { d = $k - $(k + 4); if (d > 1 || d < -1) { n++; break } } } END {print n + 0}')
[[ "$differ" == 0 ]] || fail "the window's 16 x 16 icon differs from the installed one in $differ pixels"
keys alt+q
expect_exit 0  # Alt+Q
echo "PASS"
