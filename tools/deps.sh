#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian 12 packages Corvane needs, only those that are missing.
# Usage: tools/deps.sh run|test
set -euo pipefail

run_packages=(g++ cmake ninja-build pkgconf qt6-base-dev qt6-serialport-dev libgl-dev
              qt6-qpa-plugins fonts-dejavu-core)
# Build time: the icon rendered from its SVG, the manual pages from their scdoc sources.
run_packages+=(librsvg2-bin scdoc)
# src/image: PNG (its pixels deflated by libdeflate at 1x, else zlib) and GIF files
run_packages+=(libpng-dev libdeflate-dev zlib1g-dev libgif-dev)
# src/live: the live view's HTTP server; the QR code of its address.
run_packages+=(libmicrohttpd-dev libqrencode-dev)
test_packages=(xvfb xauth xdotool wmctrl xclip x11-utils imagemagick socat openbox util-linux)
# The Debian package: dpkg-shlibdeps finds its dependencies; its menu entry is validated.
test_packages+=(dpkg-dev desktop-file-utils lintian appstream man-db bash-completion)
test_packages+=(libbenchmark-dev)  # tools/bench, tools/bench_convert
test_packages+=(libxfixes-dev)  # tests/helpers/cursor_probe: the cursor under Xvfb
test_packages+=(clang-14 libclang-rt-14-dev)  # tools/fuzz: libFuzzer with the sanitizers
test_packages+=(clang-tidy-14 clang-format-14)  # tools/lint
test_packages+=(valgrind time)  # corvane-convert: PNG on worker threads, peak memory
# The window under Wayland: Weston headless, Qt's Wayland plugin, screenshots read with Pillow.
test_packages+=(weston qt6-wayland python3-pil)
# The package's MIME type as the file manager sees it: its database, xdg-mime, gio, xmllint.
test_packages+=(shared-mime-info xdg-utils libglib2.0-bin libxml2-utils)
# tools/bench_convert/bench_pictures: the peers of the PNG and GIF encoders; a
# decoder of our pictures apart from our own code (tests/image). Its exit-only
# C program needs a C compiler.
test_packages+=(optipng gifsicle gcc)
# The live view: its page in a real browser, QR codes read back, the load of
# a lecture hall of viewers (tools/bench_live).
test_packages+=(chromium zbar-tools wrk)
# The window's shared live view fetched and its sockets listed (tests/xvfb/tst_live_share.sh).
test_packages+=(curl iproute2)

case "${1:-run}" in
  run) wanted=("${run_packages[@]}") ;;
  test) wanted=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 run|test" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}" >&2
if [[ $(id -u) -eq 0 ]]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  echo "These packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
