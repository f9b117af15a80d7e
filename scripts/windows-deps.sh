#!/usr/bin/env bash
# Cross-builds the third-party libraries of the Windows build from Debian's
# source packages, as static libraries with their headers and pkg-config
# files, into a cache outside the source tree:
#   ${VEXEL_WINDOWS_DEPS:-build-windows/deps}/prefix
# Each library is fetched with `apt-get source` (apt checks the packages
# against the archive's signed indexes), built with the posix-threads
# mingw-w64 toolchain and installed; a library whose Debian version, recipe,
# toolchain and flags match what the cache holds is not built again. One line
# per library says which happened. Build output goes to logs/ in the cache;
# on a failure its tail is shown.
#
#   scripts/windows-deps.sh [library...]   (default: all)
#   VEXEL_JOBS            parallel jobs (default: the processor count)
#   VEXEL_WINDOWS_DEPS    the cache folder
#
# When the machine's apt sources have no deb-src entries, this adds them for
# the same Debian archives and suites (through sudo when not root) and runs
# apt-get update.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
DEPS="${VEXEL_WINDOWS_DEPS:-$ROOT/build-windows/deps}"
JOBS="${VEXEL_JOBS:-$(nproc)}"
HOST=x86_64-w64-mingw32
PREFIX="$DEPS/prefix"
STAMPS="$DEPS/stamps"
LOGS="$DEPS/logs"
WORK="$DEPS/work"

# name, Debian source package, libraries it is built against
LIBRARIES=(
	"png libpng1.6"
	"freetype freetype"
	"ogg libogg"
	"vorbis libvorbis ogg"
	"opus opus"
	"opusfile opusfile ogg opus"
	"webp libwebp"
	"enet enet"
	"minizip zlib"
	"glew glew"
	"rtaudio rtaudio"
	"openssl openssl"
	"theora libtheora ogg"
	"vpx libvpx"
	"webm libwebm"
	"mpcdec libmpc"
)

# Source packages whose Debian packaging tarball may be missing from the
# mirror: the upstream tarball (checked against the signed .dsc) is built
# without Debian's changes. Only packages whose changes concern the
# packaging itself belong here.
UPSTREAM_FALLBACK=" libmpc "

log() { echo "windows-deps: $*"; }
die() {
	echo "windows-deps: $*" >&2
	exit 1
}

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
	SUDO="sudo"
fi

for tool in "$HOST-gcc-posix" "$HOST-g++-posix" "$HOST-ar" "$HOST-windres" apt-get dpkg-source \
	make cmake ninja perl pkg-config nasm sha256sum flock; do
	command -v "$tool" >/dev/null 2>&1 || die "$tool is missing (scripts/setup-deps.sh installs what the build needs)"
done

# --- Debian source packages ------------------------------------------------

have_deb_src() {
	local f
	for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
		[ -f "$f" ] && grep -qE '^[[:space:]]*deb-src[[:space:]]' "$f" && return 0
	done
	for f in /etc/apt/sources.list.d/*.sources; do
		[ -f "$f" ] && grep -qiE '^[[:space:]]*Types:.*deb-src' "$f" && return 0
	done
	return 1
}

# The Debian archives among the apt sources (deb822 stanzas and one-line
# entries), written again as deb-src.
deb_src_entries() {
	local f
	for f in /etc/apt/sources.list.d/*.sources; do
		[ -f "$f" ] || continue
		awk '
		function flush() {
			if (n && types ~ /(^|[[:space:]])deb([[:space:]]|$)/ && debian) {
				for (i = 1; i <= n; i++)
					print (lines[i] ~ /^[Tt]ypes:/ ? "Types: deb-src" : lines[i])
				print ""
			}
			n = 0; types = ""; debian = 0
		}
		/^[[:space:]]*$/ { flush(); next }
		/^[[:space:]]*#/ { next }
		{ lines[++n] = $0 }
		/^[Tt]ypes:/ { types = $0; sub(/^[Tt]ypes:[[:space:]]*/, "", types) }
		/^[Ss]igned-[Bb]y:.*debian-archive-keyring/ { debian = 1 }
		/^[Uu][Rr][Ii][Ss]:.*\/debian(-security)?\/?([[:space:]]|$)/ { debian = 1 }
		END { flush() }
		' "$f"
	done
	for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
		[ -f "$f" ] || continue
		awk '$1 == "deb" && $0 ~ /\/debian(-security)?\/?[[:space:]]/ { sub(/^deb/, "deb-src"); print }' "$f"
	done
}

apt_knows_sources() {
	[ -n "$(apt-cache showsrc --only-source zlib 2>/dev/null | head -1)" ]
}

ensure_deb_src() {
	apt_knows_sources && return 0
	if have_deb_src; then
		# deb-src entries whose indexes were never fetched
		log "running apt-get update for the source indexes"
		$SUDO apt-get update -q >"$LOGS/apt-update.log" 2>&1 || {
			tail -20 "$LOGS/apt-update.log" >&2
			die "apt-get update failed"
		}
		apt_knows_sources || die "apt knows no Debian source packages: add deb-src entries for the Debian archive"
		return 0
	fi
	local tmp entries
	entries="$(deb_src_entries)"
	[ -n "$entries" ] || die "no Debian archive among the apt sources to add deb-src entries for"
	log "adding deb-src entries for the Debian archives in the apt sources"
	tmp="$(mktemp)"
	if grep -q '^Types:' <<<"$entries"; then
		printf '%s\n' "$entries" >"$tmp"
		$SUDO install -m 0644 "$tmp" /etc/apt/sources.list.d/debian-src.sources
	else
		printf '%s\n' "$entries" >"$tmp"
		$SUDO install -m 0644 "$tmp" /etc/apt/sources.list.d/debian-src.list
	fi
	rm -f "$tmp"
	$SUDO apt-get update -q >"$LOGS/apt-update.log" 2>&1 || {
		tail -20 "$LOGS/apt-update.log" >&2
		die "apt-get update failed"
	}
	apt_knows_sources || die "apt knows no Debian source packages after adding deb-src entries"
}

# The version `apt-get source` would fetch (from the .dsc's file name).
source_version() {
	local uris
	uris="$(apt-get source --print-uris --only-source "$1" 2>/dev/null)" || return 1
	sed -n "s/^'[^']*' $1_\(.*\)\.dsc .*/\1/p" <<<"$uris" | head -1
}

# Fetches and unpacks the source package into $1 (a fresh directory) and
# prints the unpacked source directory.
fetch_source() { # dir, package, log
	local dir="$1" pkg="$2" logf="$3" dsc
	rm -rf "$dir"
	mkdir -p "$dir"
	# apt's download sandbox user must be able to write here.
	chmod 0777 "$dir" 2>/dev/null || true
	if (cd "$dir" && apt-get source -q --only-source "$pkg") >>"$logf" 2>&1; then
		find "$dir" -mindepth 1 -maxdepth 1 -type d | head -1
		return 0
	fi
	case "$UPSTREAM_FALLBACK" in *" $pkg "*) ;; *) return 1 ;; esac
	# apt fetched and checked what it could; the .dsc lists the checksums
	# of the upstream tarball, which must match.
	dsc="$(ls "$dir"/*.dsc 2>/dev/null | head -1)"
	[ -n "$dsc" ] || return 1
	local orig line sum size name
	orig="$(ls "$dir"/*.orig.tar.* 2>/dev/null | grep -v '\.asc$' | head -1)"
	[ -n "$orig" ] || return 1
	line="$(awk '/^Checksums-Sha256:/ { s = 1; next } /^[^ ]/ { s = 0 } s' "$dsc" | grep " $(basename "$orig")\$")" || return 1
	read -r sum size name <<<"$line"
	echo "$sum  $orig" | sha256sum -c - >>"$logf" 2>&1 || return 1
	echo "the Debian packaging tarball could not be fetched: building the checked upstream tarball $name" >>"$logf"
	mkdir -p "$dir/upstream"
	tar -xf "$orig" -C "$dir/upstream" >>"$logf" 2>&1 || return 1
	find "$dir/upstream" -mindepth 1 -maxdepth 1 -type d | head -1
}

# --- the toolchain ------------------------------------------------------------

export CC="$HOST-gcc-posix" CXX="$HOST-g++-posix"
export AR="$HOST-ar" RANLIB="$HOST-ranlib" NM="$HOST-nm" STRIP="$HOST-strip"
export WINDRES="$HOST-windres" RC="$HOST-windres" LD="$HOST-ld"
export CFLAGS="-O2" CXXFLAGS="-O2" CPPFLAGS="-I$PREFIX/include" LDFLAGS="-L$PREFIX/lib"
export PKG_CONFIG_LIBDIR="$PREFIX/lib/pkgconfig:/usr/$HOST/lib/pkgconfig"
export PKG_CONFIG_PATH=""
unset PKG_CONFIG_SYSROOT_DIR CCACHE_PREFIX 2>/dev/null || true
BUILD_TRIPLE="$(gcc -dumpmachine)"

toolchain_id() {
	local p
	"$CC" --version | head -1
	"$CXX" --version | head -1
	"$AR" --version | head -1
	for p in gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev libz-mingw-w64-dev; do
		echo "$p $(dpkg-query -W -f='${Version}' "$p" 2>/dev/null || echo none)"
	done
	echo "CFLAGS=$CFLAGS CXXFLAGS=$CXXFLAGS"
}

# Runs an autotools configure for a static cross build.
configure_static() {
	./configure --host="$HOST" --build="$BUILD_TRIPLE" --prefix="$PREFIX" \
		--disable-shared --enable-static "$@"
}

# Configures, builds and installs (into the stage) a CMake project.
cmake_static() {
	cmake -G Ninja -S . -B _build \
		-DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_C_FLAGS_RELEASE="$CFLAGS -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="$CXXFLAGS -DNDEBUG" \
		-DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=x86_64 \
		-DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX" -DCMAKE_RC_COMPILER="$WINDRES" \
		-DCMAKE_FIND_ROOT_PATH="$PREFIX;/usr/$HOST" \
		-DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY \
		-DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY \
		-DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_INSTALL_LIBDIR=lib \
		-DBUILD_SHARED_LIBS=OFF "$@"
	cmake --build _build -j "$JOBS"
	DESTDIR="$STAGE" cmake --install _build
}

# Compiles C sources into one static library in the stage.
static_lib() { # library name, cflags (one word list), sources...
	local name="$1" flags="$2" objs=() s o
	shift 2
	mkdir -p _objs
	for s in "$@"; do
		o="_objs/$(echo "$s" | tr '/' '_').o"
		# shellcheck disable=SC2086
		"$CC" $CFLAGS $CPPFLAGS $flags -c "$s" -o "$o" &
		objs+=("$o")
		while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do wait -n; done
	done
	wait
	for o in "${objs[@]}"; do [ -f "$o" ] || return 1; done
	mkdir -p "$STAGE$PREFIX/lib"
	rm -f "$STAGE$PREFIX/lib/lib$name.a"
	"$AR" rcs "$STAGE$PREFIX/lib/lib$name.a" "${objs[@]}"
}

write_pc() { # file name, then the lines after the prefix lines
	local f="$STAGE$PREFIX/lib/pkgconfig/$1"
	shift
	mkdir -p "$(dirname "$f")"
	{
		echo "prefix=$PREFIX"
		echo 'exec_prefix=${prefix}'
		echo 'libdir=${exec_prefix}/lib'
		echo 'includedir=${prefix}/include'
		echo
		printf '%s\n' "$@"
	} >"$f"
}

# --- the recipes (run in the unpacked source; install into $STAGE$PREFIX) ---
# VERSION is the upstream part of the Debian version.

recipe_png() {
	cmake_static -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF \
		-Dld-version-script=OFF -DZLIB_USE_STATIC_LIBS=ON
}

recipe_freetype() {
	configure_static --without-harfbuzz --without-brotli --without-bzip2 --without-png \
		--with-zlib=yes
	make -j "$JOBS"
	make install DESTDIR="$STAGE"
}

recipe_ogg() {
	configure_static
	make -j "$JOBS" -C src
	make install-pkgconfigDATA DESTDIR="$STAGE"
	make -C src install DESTDIR="$STAGE"
	make -C include install DESTDIR="$STAGE"
}

recipe_vorbis() {
	configure_static --disable-docs --disable-examples --disable-oggtest
	make -j "$JOBS" -C lib
	make install-pkgconfigDATA DESTDIR="$STAGE"
	make -C lib install DESTDIR="$STAGE"
	make -C include install DESTDIR="$STAGE"
}

recipe_opus() {
	# Its fortify and stack-protector checks would need mingw's libssp in
	# every program that links it (configure adds fortify unless the flags
	# define it already).
	CPPFLAGS="$CPPFLAGS -D_FORTIFY_SOURCE=0" configure_static --disable-doc --disable-extra-programs \
		--disable-stack-protector
	make -j "$JOBS"
	make install DESTDIR="$STAGE"
}

recipe_opusfile() {
	configure_static --disable-http --disable-examples --disable-doc
	make -j "$JOBS"
	make install DESTDIR="$STAGE"
}

recipe_webp() {
	cmake_static -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF \
		-DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF \
		-DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF
}

recipe_enet() {
	static_lib enet "-Iinclude" callbacks.c compress.c host.c list.c packet.c peer.c protocol.c win32.c
	mkdir -p "$STAGE$PREFIX/include/enet"
	cp include/enet/*.h "$STAGE$PREFIX/include/enet/"
	write_pc libenet.pc "Name: libenet" \
		"Description: Low-latency UDP networking library supporting optional reliability" \
		"Version: ${VERSION%%+*}" 'Cflags: -I${includedir}' 'Libs: -L${libdir} -lenet' \
		'Libs.private: -lws2_32 -lwinmm'
}

recipe_minizip() {
	cd contrib/minizip
	static_lib minizip "-I. -I../.." ioapi.c unzip.c zip.c iowin32.c mztools.c
	mkdir -p "$STAGE$PREFIX/include/minizip"
	cp ioapi.h unzip.h zip.h iowin32.h mztools.h crypt.h "$STAGE$PREFIX/include/minizip/"
	write_pc minizip.pc "Name: minizip" "Description: Minizip zip file manipulation library" \
		"Version: ${VERSION%%.dfsg*}" 'Requires.private: zlib' 'Libs: -L${libdir} -lminizip' \
		'Cflags: -I${includedir}/minizip'
}

recipe_glew() {
	static_lib glew32 "-Iinclude -DGLEW_STATIC -DGLEW_NO_GLU" src/glew.c
	mkdir -p "$STAGE$PREFIX/include/GL"
	cp include/GL/glew.h include/GL/wglew.h "$STAGE$PREFIX/include/GL/"
	write_pc glew.pc "Name: glew" "Description: The OpenGL Extension Wrangler library" \
		"Version: $VERSION" 'Cflags: -I${includedir} -DGLEW_STATIC -DGLEW_NO_GLU' \
		'Libs: -L${libdir} -lglew32 -lopengl32 -lgdi32'
}

recipe_rtaudio() {
	cmake_static -DRTAUDIO_API_DS=ON -DRTAUDIO_API_WASAPI=OFF -DRTAUDIO_API_ASIO=OFF \
		-DRTAUDIO_BUILD_TESTING=OFF -DRTAUDIO_BUILD_STATIC_LIBS=ON
	# The system libraries a static link needs.
	sed -i 's/^Libs.private:.*/Libs.private: -ldsound -lole32 -lwinmm/' "$STAGE$PREFIX/lib/pkgconfig/rtaudio.pc"
}

recipe_openssl() {
	# Only the two libraries, their headers and pkg-config files: no
	# programs, tests, documents or loadable modules.
	# Configure puts the cross prefix in front of the tool names.
	env CC=gcc-posix CXX=g++-posix AR=ar RANLIB=ranlib NM=nm LD=ld RC=windres WINDRES=windres \
		CFLAGS="$CFLAGS" CXXFLAGS="$CXXFLAGS" CPPFLAGS= LDFLAGS= \
		perl ./Configure mingw64 --cross-compile-prefix="$HOST-" --prefix="$PREFIX" --libdir=lib \
		no-shared no-tests no-module
	make -j "$JOBS" build_libs
	make install_dev DESTDIR="$STAGE"
}

recipe_theora() {
	configure_static --disable-examples --disable-oggtest --disable-vorbistest \
		--disable-sdltest --disable-doc
	make -j "$JOBS" -C lib
	make install-pkgconfigDATA DESTDIR="$STAGE"
	make -C lib install DESTDIR="$STAGE"
	make -C include install DESTDIR="$STAGE"
}

recipe_vpx() {
	# The decoders (video playback needs no encoder).
	./configure --target=x86_64-win64-gcc --prefix="$PREFIX" --libdir="$PREFIX/lib" \
		--enable-static --disable-shared --disable-examples --disable-tools --disable-docs \
		--disable-unit-tests --disable-vp8-encoder --disable-vp9-encoder --as=nasm
	make -j "$JOBS"
	make install DESTDIR="$STAGE"
}

recipe_webm() {
	# The Matroska parser and muxer library; its headers as the libwebm-dev
	# package has them, with the parser's and muxer's own beside them.
	cmake_static -DENABLE_WEBMTS=OFF -DENABLE_WEBMINFO=OFF -DENABLE_TESTS=OFF \
		-DENABLE_WEBM_PARSER=ON -DENABLE_IWYU=OFF
	local inc="$STAGE$PREFIX/include/webm"
	mkdir -p "$inc/mkvparser" "$inc/mkvmuxer" "$inc/common"
	cp mkvparser/*.h "$inc/mkvparser/"
	cp mkvmuxer/*.h "$inc/mkvmuxer/"
	cp common/webmids.h "$inc/common/"
	write_pc libwebm.pc "Name: libwebm" "Description: WebM container parser and muxer" \
		"Version: $VERSION" 'Cflags: -I${includedir}/webm' 'Libs: -L${libdir} -lwebm'
}

recipe_mpcdec() {
	static_lib mpcdec "-Iinclude -Ilibmpcdec" libmpcdec/huffman.c libmpcdec/mpc_bits_reader.c \
		libmpcdec/mpc_decoder.c libmpcdec/mpc_demux.c libmpcdec/mpc_reader.c \
		libmpcdec/requant.c libmpcdec/streaminfo.c libmpcdec/synth_filter.c common/crc32.c
	mkdir -p "$STAGE$PREFIX/include/mpc"
	cp include/mpc/mpcdec.h include/mpc/reader.h include/mpc/streaminfo.h include/mpc/mpc_types.h \
		"$STAGE$PREFIX/include/mpc/"
	write_pc libmpcdec.pc "Name: libmpcdec" "Description: Musepack decoder library" \
		"Version: $VERSION" 'Cflags: -I${includedir}' 'Libs: -L${libdir} -lmpcdec'
}

# --- the cache ----------------------------------------------------------------

mkdir -p "$PREFIX" "$STAMPS" "$LOGS" "$WORK"
exec 9>"$DEPS/.lock"
flock 9

TOOLCHAIN="$(toolchain_id)"
declare -A KEY=()

# The key of a library: its Debian version, its recipe, the toolchain and
# the keys of what it is built against.
library_key() { # name package version deps...
	local name="$1" pkg="$2" version="$3" d
	shift 3
	{
		echo "$name $pkg $version"
		declare -f "recipe_$name"
		declare -f configure_static cmake_static static_lib write_pc
		echo "$TOOLCHAIN"
		for d in "$@"; do echo "$d ${KEY[$d]}"; done
	} | sha256sum | cut -c1-32
}

cached() { # name key
	local stamp="$STAMPS/$1"
	[ -f "$stamp.key" ] && [ "$(cat "$stamp.key")" = "$2" ] && [ -f "$stamp.files" ] || return 1
	local f
	while IFS= read -r f; do
		[ -e "$PREFIX/$f" ] || return 1
	done <"$stamp.files"
}

# Removes what an earlier build of the library installed.
uninstall() {
	local stamp="$STAMPS/$1" f
	[ -f "$stamp.files" ] || return 0
	while IFS= read -r f; do
		rm -f "$PREFIX/$f"
	done <"$stamp.files"
	rm -f "$stamp.key" "$stamp.files"
}

build_library() { # name package version deps...
	local name="$1" pkg="$2" version="$3" key="$4" logf="$LOGS/$1.log" src start
	start=$(date +%s)
	: >"$logf"
	uninstall "$name"
	src="$(fetch_source "$WORK/$name" "$pkg" "$logf")" || {
		tail -20 "$logf" >&2
		die "$name: apt-get source $pkg failed (log: $logf)"
	}
	STAGE="$WORK/$name/stage"
	VERSION="${version#*:}"
	VERSION="${VERSION%-*}"
	rm -rf "$STAGE"
	if ! (cd "$src" && set -x && "recipe_$name") >>"$logf" 2>&1; then
		tail -40 "$logf" >&2
		die "$name $version: the build failed (log: $logf)"
	fi
	local root="$STAGE$PREFIX"
	[ -d "$root" ] || die "$name: nothing was installed (log: $logf)"
	# Static libraries, headers and pkg-config files only.
	rm -rf "$root/bin" "$root/share/man" "$root/share/doc" "$root/share/info" "$root/share/aclocal"
	find "$root" -name '*.la' -delete
	find "$root" -name '*.dll' -delete
	find "$root" -name '*.dll.a' -delete
	(cd "$root" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort) >"$STAMPS/$name.files"
	(cd "$root" && tar -cf - .) | (cd "$PREFIX" && tar -xf -)
	echo "$key" >"$STAMPS/$name.key"
	echo "$version $(($(date +%s) - start))s" >"$STAMPS/$name.built"
	rm -rf "$WORK/$name"
	log "$name $version: built in $(($(date +%s) - start)) s"
}

# The libraries named on the command line and what they are built against.
WANTED=("$@")
for entry in "${LIBRARIES[@]}"; do
	read -r -a parts <<<"$entry"
	for w in "${WANTED[@]}"; do
		[ "$w" = "${parts[0]}" ] && WANTED+=("${parts[@]:2}")
	done
done
want() {
	[ ${#WANTED[@]} -eq 0 ] && return 0
	local w
	for w in "${WANTED[@]}"; do [ "$w" = "$1" ] && return 0; done
	return 1
}

ensure_deb_src
for entry in "${LIBRARIES[@]}"; do
	read -r -a parts <<<"$entry"
	name="${parts[0]}"
	pkg="${parts[1]}"
	deps=("${parts[@]:2}")
	version="$(source_version "$pkg")" || version=""
	[ -n "$version" ] || die "$name: no Debian source package $pkg is known to apt"
	KEY[$name]="$(library_key "$name" "$pkg" "$version" "${deps[@]}")"
	want "$name" || continue
	if cached "$name" "${KEY[$name]}"; then
		log "$name $version: cached"
	else
		build_library "$name" "$pkg" "$version" "${KEY[$name]}"
	fi
done
