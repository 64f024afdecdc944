#!/usr/bin/env bash
# Set-up, build and start the program with the demo song.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
demo=resources/demo.mid
if [ -f "$demo" ]; then exec ./build/lyrivo3 "$demo"; else exec ./build/lyrivo3; fi
