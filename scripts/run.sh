#!/usr/bin/env bash
# Installs what is missing, builds, and runs the bridge for an operator who
# answers its prompts.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh >/dev/null
exec build/nngs-bridge
