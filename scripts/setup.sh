#!/usr/bin/env bash
# Installs every build and test dependency. Idempotent: quick when all is present.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
  build-essential cmake ninja-build pkg-config git ccache
  libopencv-dev nlohmann-json3-dev libsqlite3-dev libcurl4-openssl-dev
  libboost1.81-dev libssl-dev libsdl2-dev
  libcairo2-dev libpango1.0-dev librsvg2-dev fontconfig fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth libxtst6 unzip
  clang llvm libclang-rt-dev
)

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# UI fonts: static TTF files from the npm registry, not committed.
fonts="$here/third_party/fonts"
fetch_font() {
  local pkg="$1" marker="$fonts/.$2"
  [ -f "$marker" ] && return 0
  mkdir -p "$fonts"
  local tmp
  tmp="$(mktemp -d)"
  (cd "$tmp" && npm pack --silent "$pkg" >/dev/null && tar -xzf ./*.tgz)
  find "$tmp/package" -name '*.ttf' -exec cp {} "$fonts/" \;
  rm -rf "$tmp"
  touch "$marker"
}
if ! command -v npm >/dev/null 2>&1; then
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends npm || true
fi
if command -v npm >/dev/null 2>&1; then
  fetch_font "@expo-google-fonts/space-grotesk@0.4.1" space-grotesk || echo "setup: warning: Space Grotesk not fetched"
  fetch_font "@expo-google-fonts/orbitron@0.4.2" orbitron || echo "setup: warning: Orbitron not fetched"
fi
