#!/usr/bin/env bash
# Builds oneTBB with ThreadSanitizer for the tsan preset, into
# build-tbb-tsan/install: the packaged library is not instrumented, so
# ThreadSanitizer would not see the synchronisation of its pipeline and would
# report races that are not there. The source is the Debian source package of
# the installed libtbb-dev (same version as the headers the other builds use),
# fetched with apt through a sources list of this script's own, so the
# machine's apt configuration is left as it is. Does nothing when the library
# is already built.
#
#   bash scripts/tsan_tbb.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD/build-tbb-tsan
install=$root/install
[ -f "$install/lib/cmake/TBB/TBBConfig.cmake" ] && exit 0

mkdir -p "$root/src" "$root/apt/lists/partial" "$root/apt/cache/archives/partial"
version=$(dpkg-query -W -f='${source:Version}' libtbb-dev)
if ! ls "$root"/src/onetbb_*.orig.tar.* >/dev/null 2>&1; then
  . /etc/os-release
  keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  cat >"$root/apt/sources.list" <<LIST
deb-src [signed-by=$keyring] http://deb.debian.org/debian $VERSION_CODENAME main
deb-src [signed-by=$keyring] http://deb.debian.org/debian $VERSION_CODENAME-updates main
deb-src [signed-by=$keyring] http://deb.debian.org/debian-security $VERSION_CODENAME-security main
LIST
  apt=(-o Dir::Etc::SourceList="$root/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
       -o Dir::State::Lists="$root/apt/lists" -o Dir::Cache="$root/apt/cache")
  apt-get "${apt[@]}" -qq update
  (cd "$root/src" && apt-get "${apt[@]}" -qq source --download-only "onetbb=$version" 2>&1 |
     grep -v "couldn't be accessed by user '_apt'" || true)
fi
tarball=$(ls "$root"/src/onetbb_*.orig.tar.* 2>/dev/null) ||
  { echo "The source package onetbb=$version could not be fetched from deb.debian.org." >&2; exit 1; }
rm -rf "$root/source" && mkdir -p "$root/source"
tar -xf "$tarball" -C "$root/source" --strip-components=1

san="-fsanitize=thread -fno-omit-frame-pointer -g"
cmake -S "$root/source" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS="$san" \
  -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread \
  -DTBB_TEST=OFF -DTBB_EXAMPLES=OFF -DTBB_STRICT=OFF -DTBBMALLOC_BUILD=OFF \
  -DCMAKE_INSTALL_PREFIX="$install" >"$root/configure.log"
cmake --build "$root/build" -j 8 >"$root/build.log"
cmake --install "$root/build" >"$root/install.log"
echo "oneTBB $version with ThreadSanitizer: $install"
