#!/usr/bin/env bash
# Builds oneTBB with ThreadSanitizer for the tsan preset, into
# build-tbb-tsan/install: the packaged library is not instrumented, so
# ThreadSanitizer would not see the synchronisation of its pipeline and would
# report races that are not there. The source is the Debian source package of
# the installed libtbb-dev (same version as the headers the other builds use),
# fetched with apt through a sources list of this script's own: the deb-src
# twins of the machine's own deb sources (the deb lines of
# /etc/apt/sources.list and its .list parts, the stanzas of type deb of the
# .sources parts), so the machine's apt configuration is left as it is and
# the archives are the ones the machine already uses. Does nothing when the
# library is already built.
#
#   bash scripts/tsan_tbb.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD/build-tbb-tsan
install=$root/install
[ -f "$install/lib/cmake/TBB/TBBConfig.cmake" ] && exit 0

mkdir -p "$root/src" "$root/apt/sources.list.d" "$root/apt/lists/partial" "$root/apt/cache/archives/partial"
version=$(dpkg-query -W -f='${source:Version}' libtbb-dev)
if ! ls "$root"/src/onetbb_*.orig.tar.* >/dev/null 2>&1; then
  # One-line sources: every enabled deb line again as deb-src.
  for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    if [ -f "$list" ]; then sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$list"; fi
  done >"$root/apt/sources.list.d/machine.list"
  # deb822 sources: every stanza whose Types hold deb, with Types: deb-src and
  # its other fields (URIs, Suites, Components, Signed-By ...) as they are.
  for list in /etc/apt/sources.list.d/*.sources; do
    [ -f "$list" ] || continue
    awk '
      function flush() { if (stanza != "" && binary && enabled) printf "%s\n", stanza; stanza = ""; binary = 0; enabled = 1 }
      BEGIN { enabled = 1 }
      /^[[:space:]]*#/ { next }
      /^[[:space:]]*$/ { flush(); next }
      tolower($1) == "types:" { for (i = 2; i <= NF; ++i) if ($i == "deb") binary = 1; stanza = stanza "Types: deb-src\n"; next }
      tolower($1) == "enabled:" && tolower($2) == "no" { enabled = 0 }
      { stanza = stanza $0 "\n" }
      END { flush() }' "$list"
  done >"$root/apt/sources.list.d/machine.sources"
  if ! grep -qs . "$root/apt/sources.list.d/machine.list" "$root/apt/sources.list.d/machine.sources"; then
    echo "The machine's apt sources name no deb archive to fetch the source package from." >&2
    exit 1
  fi
  apt=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$root/apt/sources.list.d"
       -o Dir::State::Lists="$root/apt/lists" -o Dir::Cache="$root/apt/cache")
  apt-get "${apt[@]}" -qq update
  (cd "$root/src" && apt-get "${apt[@]}" -qq source --download-only "onetbb=$version" 2>&1 |
     grep -v "couldn't be accessed by user '_apt'" || true)
fi
tarball=$(ls "$root"/src/onetbb_*.orig.tar.* 2>/dev/null) ||
  { echo "The source package onetbb=$version could not be fetched from the machine's apt sources." >&2; exit 1; }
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
