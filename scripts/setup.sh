#!/usr/bin/env bash
# Installs everything the build and the tests need, from Debian's packages.
# Idempotent: a second run finds everything present and returns in seconds.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps="${DEPS_DIR:-$here/.deps}"

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

packages=(
  # Windows target
  g++-mingw-w64-i686-posix libz-mingw-w64-dev
  # native build, tests, fuzzing, benchmarks
  cmake make g++ clang clang-format libclang-rt-14-dev googletest libgtest-dev libjsoncpp-dev zlib1g-dev
  libbenchmark-dev libpugixml-dev libtinyxml2-dev
  # Wine and the virtual screen
  wine wine32:i386 fonts-wine libgnutls30:i386 libxrender1:i386 libxrandr2:i386 libxi6:i386 libxcursor1:i386
  libxfixes3:i386 libxcomposite1:i386 libxinerama1:i386 libxxf86vm1:i386
  xvfb xauth xdotool x11-utils imagemagick x11-apps
  # checking outputs, packing the skin, signing, the local web service
  poppler-utils poppler-data zip unzip openssl python3 python3-ezdxf python3-matplotlib librsvg2-bin fonts-wqy-microhei dpkg-dev locales
  # the installer and its Authenticode signature
  nsis osslsigncode
  # DXF drawings nobody here wrote (the drawing control's corpus) and the reference
  # DXF parser its reading benchmark runs beside
  librecad-data openscad-testing-data libdxflib-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${#missing[@]} packages"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# jsoncpp for the Windows target: Debian ships no MinGW build, so it is built
# from Debian's source package into .deps (outside the repository's history).
jsoncpp_prefix="$deps/jsoncpp-mingw"
if [ ! -f "$jsoncpp_prefix/lib/cmake/jsoncpp/jsoncppConfig.cmake" ]; then
  echo "setup: building jsoncpp for i686-w64-mingw32"
  src_list=/etc/apt/sources.list.d/project-deb-src.sources
  if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $SUDO tee "$src_list" >/dev/null
    elif [ -f /etc/apt/sources.list ]; then
      grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | $SUDO tee /etc/apt/sources.list.d/project-deb-src.list >/dev/null
    fi
    $SUDO apt-get update -qq
  fi
  work="$deps/jsoncpp-src"
  rm -rf "$work" && mkdir -p "$work"
  (cd "$work" && apt-get source --download-only -qq libjsoncpp >/dev/null)
  tarball=$(ls "$work"/libjsoncpp_*.orig.tar.gz | head -n1)
  tar -xzf "$tarball" -C "$work"
  srcdir=$(find "$work" -maxdepth 1 -mindepth 1 -type d -name 'jsoncpp*' | head -n1)
  cmake -S "$srcdir" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$jsoncpp_prefix" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON -DBUILD_OBJECT_LIBS=OFF -DJSONCPP_WITH_TESTS=OFF \
    -DJSONCPP_WITH_POST_BUILD_UNITTEST=OFF -DJSONCPP_WITH_EXAMPLE=OFF -DJSONCPP_WITH_PKGCONFIG_SUPPORT=OFF \
    -DJSONCPP_WITH_CMAKE_PACKAGE=ON >"$work/configure.log" 2>&1
  cmake --build "$work/build" -j"$(nproc)" >"$work/build.log" 2>&1
  cmake --install "$work/build" >"$work/install.log" 2>&1
  rm -rf "$work"
fi
echo "setup: ready"
