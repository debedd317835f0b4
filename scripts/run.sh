#!/usr/bin/env bash
# Installs what is missing, builds the release build into build/ and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh release
exec ./build/app/deckmender "$@"
