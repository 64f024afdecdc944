#!/usr/bin/env bash
# How well the hyphenation pattern files split words (a report, not a test):
# installs the word lists and lexicons it compares with, then prints the
# report for the pattern files of a build folder (default build/).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
packages=(wngerman wfrench wspanish festlex-cmu festlex-ifd espeak-ng python3-mido)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
cmake --build "$build" --target lyrivo_hyphen_files >/dev/null
# The Debian interpreter, which sees the Debian Python packages.
/usr/bin/python3 lyrics/patterns/quality_report.py "$build/hyphen-patterns" tests/corpus \
  /usr/local/share/lyrivo3/dehyphn.tex
