#!/usr/bin/env bash
# The shared library exports exactly the functions its public headers declare:
# the 141 Zintor_ functions and the host API.
set -euo pipefail
library=$1
include=$2
declared=$(grep -h '^ZINTOR_API' "$include"/ZintorSdk.h "$include"/ZintorHost.h |
           sed -E 's/^[^(]*[ *]([A-Za-z_0-9]+)\(.*/\1/' | sort)
exported=$(nm -D --defined-only "$library" | awk '{print $3}' | sort)
count=$(grep -c '^Zintor_' <<<"$declared")
if [ "$count" -ne 141 ]; then echo "headers declare $count Zintor_ functions, not 141"; exit 1; fi
if [ "$declared" != "$exported" ]; then
  echo "exported symbols differ from the declared ones:"
  diff <(echo "$declared") <(echo "$exported") || true
  exit 1
fi
echo "141 Zintor_ exports plus $(grep -c '^ZintorHost_' <<<"$declared") host functions, nothing else"
