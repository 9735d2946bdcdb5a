#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# How long the studio server takes from its start until it accepts a connection
# on 127.0.0.1:18788: what a web tab waits when the app starts the server itself
# (the app then sees it within one more 20 ms probe). The port must be free.
#   bench/studio/start_bench.sh build 20
set -euo pipefail
build=${1:-build} runs=${2:-20}
studio=$build/studio/halvane-studio
listening() { (exec 3<>/dev/tcp/127.0.0.1/18788) 2>/dev/null; }
if listening; then echo "something listens on 127.0.0.1:18788; stop it first" >&2; exit 1; fi

times=()
for _ in $(seq "$runs"); do
  start=$(date +%s%N)
  "$studio" >/dev/null &
  pid=$!
  until listening; do :; done
  times+=($(( ($(date +%s%N) - start) / 1000 )))
  kill "$pid"
  wait "$pid" || true
  while listening; do :; done
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
ms() { printf '%d.%01d' $(($1 / 1000)) $(($1 % 1000 / 100)); }
echo "studio server start to listening, $runs runs: min $(ms "${sorted[0]}") ms," \
  "median $(ms "${sorted[$((runs / 2))]}") ms, max $(ms "${sorted[$((runs - 1))]}") ms"
