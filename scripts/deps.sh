#!/usr/bin/env bash
# Installs every Debian package that the build and the tests need.
# Idempotent, and quiet when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config lld
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libzip-dev libjson-c-dev libsdl2-dev libx11-dev uuid-dev
  libepoxy-dev libgl1-mesa-dri libegl1 libpng-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev  # video playback
  locales
  clang libfuzzer-14-dev libclang-rt-14-dev  # the fuzz targets (scripts/fuzz.sh)
  libcurl4-openssl-dev  # HTTP requests (TLS through OpenSSL)
  lua5.4 time  # only bench/compare.sh: its yardstick and its peak-memory reader
  love  # only bench/compare.sh: the particles' yardstick (LOVE 11.4)
  libfreetype-dev  # TrueType fonts added at run time, and the built-in font's generator
  fonts-dejavu-core  # the built-in font's glyphs (DejaVu Sans Mono Bold) and the TrueType tests
  libimgui-dev  # the input and login dialogs drawn in the game window (Dear ImGui 1.86)
  libgif-dev  # GIF images in texture pages and sprites added at run time
  libjpeg62-turbo-dev  # JPEG images (libjpeg's version-62 interface)
  libbz2-dev  # the bzip2 form of the compact image format
  libopenal-dev  # only bench/: OpenAL Soft renders the mix pass's scene beside ours
  libbox2d-dev  # rigid-body physics under the physics kit (Box2D 2.4.1)
  libssl-dev  # TLS of the WebSocket client (wss)
  libvorbis-dev libogg-dev  # Ogg Vorbis sounds (libvorbisfile), and the test images' encoder (libvorbisenc)
  xvfb xdotool x11-utils x11-apps  # the window tests: a virtual display, and the window seen from outside (xdotool, xprop, xwd)
)

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

# Number text must not follow the process locale; the tests prove it under a
# locale with a decimal comma.
ensure_test_locale() {
  locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$' && return 0
  $sudo sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen >/dev/null
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
ensure_test_locale
