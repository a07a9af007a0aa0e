#!/usr/bin/env bash
# Times Node's built-in URL parser and ours on the same inputs, in this one run, and
# prints both figures and their ratio.
#   bench/url/compare-node.sh [BUILD_DIR]     (default: build; builds url_compare there)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
cmake --build "$build" --target url_compare >/dev/null
compare=$(find "$build" -name url_compare -type f -perm -u+x | head -n 1)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$compare" --write "$work"
echo "node $(node --version); ns per URL, parse + href, lower is faster"
printf '%-12s %10s %10s %12s\n' inputs ours node "node/ours"
for set in generated wpt; do
  ours=$("$compare" "$work/$set.json")
  theirs=$(node "$here/compare-node.mjs" "$work/$set.json")
  ratio=$(awk -v a="$theirs" -v b="$ours" 'BEGIN { printf "%.2f", a / b }')
  printf '%-12s %10.1f %10.1f %11sx\n' "$set" "$ours" "$theirs" "$ratio"
done
