#!/usr/bin/env bash
# Installs the Debian packages the project needs, only when one is missing.
set -euo pipefail
packages=(
  cmake ninja-build g++ clang pkg-config libclang-rt-14-dev
  qt6-base-dev qt6-translations-l10n libgl-dev fonts-liberation
  librtmidi-dev libasound2-dev librtaudio-dev libfluidsynth-dev timgm6mb-soundfont jackd2 libjack-jackd2-dev
  libsimpleini-dev libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth midicsv python3 python3-mido
  groff-base hyphen-it hyphen-es
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  # jackd2 asks about real-time priority; answer for it.
  echo "jackd2 jackd/tweak_rt_limits boolean false" | "${sudo_cmd[@]}" debconf-set-selections || true
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# German hyphenation patterns: one file of a large TeX package, taken out of
# the package without installing it.
german_dir=/usr/local/share/lyrivo3
if [ ! -s "$german_dir/dehyphn.tex" ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  tmp=$(mktemp -d)
  (cd "$tmp" && { apt-get download -qq texlive-lang-german 2>/dev/null ||
    { "${sudo_cmd[@]}" apt-get update -qq && apt-get download -qq texlive-lang-german; }; })
  deb=$(ls "$tmp"/texlive-lang-german_*.deb)
  dpkg-deb --fsys-tarfile "$deb" |
    tar -xO ./usr/share/texlive/texmf-dist/tex/generic/dehyph/dehyphn.tex >"$tmp/dehyphn.tex"
  dpkg-deb -f "$deb" Version >"$tmp/dehyphn.version"
  "${sudo_cmd[@]}" install -D -m 644 "$tmp/dehyphn.tex" "$german_dir/dehyphn.tex"
  "${sudo_cmd[@]}" install -D -m 644 "$tmp/dehyphn.version" "$german_dir/dehyphn.version"
  rm -rf "$tmp"
fi
