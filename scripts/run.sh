#!/usr/bin/env bash
# Sets up, builds and starts Vastrel from the program folder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
cd build/program
exec ./Vastrel
