#!/usr/bin/env bash
# Checks the manual pages with every linter present (mandoc, groff): any message fails.
# Exits 77 (skipped) when neither is installed.
# Usage: man_lint.sh PAGE...
set -uo pipefail
linters=0 status=0
report() {  # report LINTER PAGE OUTPUT: prints and counts the linter's messages for a page
  if [ -n "$3" ]; then
    printf '%s on %s:\n%s\n' "$1" "$2" "$3"
    status=1
  fi
}
if command -v mandoc >/dev/null; then
  linters=$((linters + 1))
  for page in "$@"; do report "mandoc -T lint" "$page" "$(mandoc -T lint -W warning "$page" 2>&1)"; done
fi
if command -v groff >/dev/null; then
  linters=$((linters + 1))
  for page in "$@"; do
    for device in utf8 ascii; do
      report "groff -T$device" "$page" "$(groff -ww -man -z -T"$device" "$page" 2>&1)"
    done
  done
fi
if [ "$linters" = 0 ]; then
  echo "neither mandoc nor groff is installed: manual pages not checked"
  exit 77
fi
exit "$status"
