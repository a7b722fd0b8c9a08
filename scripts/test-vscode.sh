#!/usr/bin/env bash
# The VS Code extension (editors/vscode): installs its locked npm packages,
# runs its Debug Adapter Protocol tests against the given tolvar-cli, and
# packages it as editors/vscode/tolvar-z80.vsix.
#   scripts/test-vscode.sh [path/to/tolvar-cli]   (default build/dev/cli/tolvar-cli)
set -euo pipefail
cd "$(dirname "$0")/.."
cli="$(realpath "${1:-build/dev/cli/tolvar-cli}")"
cd editors/vscode
npm ci --no-audit --no-fund
TOLVAR_CLI="$cli" npm test
npm run package
