#!/usr/bin/env bash
# Runs a command with a runtime directory of its own (XDG_RUNTIME_DIR), removed
# afterwards. A session bus started inside it starts at-spi-bus-launcher, which
# in Debian 13 (at-spi2-core 2.56) listens on a fixed path in that directory
# ($XDG_RUNTIME_DIR/at-spi/bus): two test sessions sharing one directory share
# that socket, and one session's clients end up on the other's accessibility bus.
# Usage: with-runtime-dir.sh command [args...]
set -euo pipefail
dir=$(mktemp -d "${TMPDIR:-/tmp}/zolm-run-XXXXXX")
chmod 700 "$dir"
trap 'rm -rf "$dir"' EXIT
trap "exit 143" TERM INT
export XDG_RUNTIME_DIR=$dir
set +e
"$@"
status=$?
set -e
exit $status
