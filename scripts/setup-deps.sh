#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing the engine need,
# only when some are missing. Runs unattended (CI has no standard input).
set -euo pipefail

PACKAGES=(
	cmake ninja-build g++ ccache pkg-config
	libgtest-dev libbenchmark-dev
	zlib1g-dev libssl-dev libpng-dev libfreetype-dev fonts-dejavu-core libsdl2-dev libglew-dev
	libenet-dev libminizip-dev libwebp-dev
	liblua5.4-dev lua5.4 python3-dev libmsgpack-dev libsigc++-3.0-dev libbox2d-dev libchipmunk-dev
	librtaudio-dev libasound2-dev libvorbis-dev libopusfile-dev libopenal-dev
	pulseaudio pulseaudio-utils sox vorbis-tools opus-tools
	g++-mingw-w64-x86-64-posix libz-mingw-w64-dev
	dpkg-dev bzip2 xz-utils patch nasm perl make
	xvfb xdotool x11-utils xclip zip mesa-utils openssl wine64
	imagemagick python3-numpy python3-pil love
	nginx-light curl
)

missing=()
for p in "${PACKAGES[@]}"; do
	if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
		missing+=("$p")
	fi
done

if [ ${#missing[@]} -eq 0 ]; then
	echo "setup-deps: all packages present"
	exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
	SUDO="sudo"
fi

echo "setup-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
