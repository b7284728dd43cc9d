#!/usr/bin/env bash
# check-exports.sh LIB SYM1,SYM2,...: the shared library exports exactly the listed functions.
set -euo pipefail
lib=$1
want=$(tr ',' '\n' <<<"$2" | sort)
have=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TtWBDV]$/ {print $3}' | grep -v -E '^(_init|_fini|_edata|_end|__bss_start)$' | sort)
if [ "$want" != "$have" ]; then
  echo "exports of $lib differ from the expected list:"
  diff <(echo "$want") <(echo "$have") || true
  exit 1
fi
echo "exports of $(basename "$lib"): $(echo "$have" | wc -l) functions, as expected"
