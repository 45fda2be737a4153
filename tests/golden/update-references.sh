#!/usr/bin/env bash
# Rewrites the reference reports of the examples from a built quorl binary, for use
# after a reviewed change of the reports:
#   tests/golden/update-references.sh [path/to/quorl]     (default: build/src/quorl)
# Review the differences (git diff tests/golden) before committing them.
set -euo pipefail
cd "$(dirname "$0")/../.."
binary="$(realpath "${1:-build/src/quorl}")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for example in examples/*.quorlin; do
    name="$(basename "$example" .quorlin)"
    cp "$example" "$work/"
    (cd "$work" && "$binary" "$name.quorlin" > /dev/null)
    cp "$work/$name.quorlin.log" "tests/golden/$name.log"
done
