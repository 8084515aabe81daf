#!/usr/bin/env bash
# Installs every Debian package the build, the application and the tests need.
# Cheap when everything is present: apt-get runs only for what is missing.
set -euo pipefail

packages=(
  # toolchain
  cmake ninja-build g++ pkg-config ccache xvfb xauth python3
  # a fast linker
  mold
  clang-format clang-tidy
  clang libclang-rt-14-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  unzip zip
  # screenshots of the window under Xvfb (import -window root)
  imagemagick
  # driving the window under Xvfb: keys and clicks, and a window manager for maximise and close
  xdotool openbox
  # user interface
  qt6-base-dev qt6-svg-dev qcoro-qt6-dev qt6-translations-l10n libgl-dev
  # stand-in engine (libpng also for the thumbnailer)
  libvips-dev libzip-dev libtomlplusplus-dev libcups2-dev zlib1g-dev libpng-dev liblcms2-dev
  libwebp-dev libtiff-dev libdeflate-dev
  libglib2.0-dev uuid-dev libpoppler-glib-dev libcairo2-dev
  nlohmann-json3-dev
  # engine tests: a private print service and an IPP printer on loopback
  cups-daemon cups-ipp-utils dbus-daemon
  # the print and soft-proof benchmarks compare with the image tools
  libvips-tools
  # host
  libplist-dev
  # the Debian package (cpack -G DEB computes its dependencies with dpkg-shlibdeps; lintian
  # checks it, help2man writes the manual pages from each program's --help)
  dpkg-dev file lintian help2man
  # fonts
  fonts-material-design-icons-iconfont fonts-noto-cjk
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
