#!/usr/bin/env bash
# The whole suite of build/ (made by scripts/test.sh --preset dev) once more (KV_LOAD_RUNS times),
# at -j $(nproc) beside as many processes that do nothing but burn CPU: a test that races the
# clock fails here.
# Each run has a TMPDIR of its own, empty at the start, which must be empty again at the end, and
# /tmp must have gained nothing: the runs see a /tmp of their own (a private mount namespace with
# a tmpfs on /tmp, the checkout bound back into it when it lies under /tmp), so that whatever a
# test leaves there is found, whoever else uses the machine's /tmp. Where no such namespace can
# be made (not root), the names the tests would make in the machine's /tmp (kv*, tmux-*) are
# compared instead.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc)
runs=${KV_LOAD_RUNS:-1}

if [[ ${1:-} != --inside ]]; then
  if unshare -m --propagation private mount -t tmpfs kv-probe /tmp 2>/dev/null; then
    exec unshare -m --propagation private bash -c '
      set -e
      exec 3<"$1"
      mount -t tmpfs -o mode=1777 kv-tmp /tmp
      if [[ $1 == /tmp/* ]]; then
        mkdir -p "$1" && mount --no-canonicalize --bind /proc/self/fd/3 "$1"
      fi
      exec 3<&-
      exec bash "$0" --inside' "$(pwd -P)/.ci/steps/$(basename "$0")" "$(pwd -P)"
  fi
  echo "no private /tmp here: the names the tests would make in /tmp are compared"
  base=${TMPDIR:-/tmp}
  tmp_names() { find /tmp -mindepth 1 -maxdepth 1 \( -name 'kv*' -o -name 'tmux-*' \) -printf '%f\n' | sort; }
else
  base=/tmp  # the private one
  tmp_names() { find /tmp -mindepth 1 -maxdepth 1 -printf '%f\n' | sort; }
fi

before=$(tmp_names)

hogs=()
stop_hogs() {
  ((${#hogs[@]} == 0)) || kill "${hogs[@]}" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap stop_hogs EXIT
for ((i = 0; i < jobs; i++)); do
  timeout $((runs * 1800)) bash -c 'while :; do :; done' &  # ends by itself should this step not
  hogs+=($!)
done
echo "$jobs CPU hogs started"

failed=0
for ((run = 1; run <= runs; run++)); do
  export TMPDIR
  TMPDIR=$(mktemp -d "$base/kv-load-run.XXXXXX")
  chmod 711 "$TMPDIR"  # the CUPS test's filters run as lp and must pass through it
  started=$(date +%s)
  if ctest --test-dir build -j "$jobs" --output-on-failure >"build/ctest-load-$run.log" 2>&1; then
    echo "--- run $run: $(grep -E '^[0-9]+% tests passed' "build/ctest-load-$run.log")," \
      "$(($(date +%s) - started)) s"
  else
    echo "--- run $run failed (build/ctest-load-$run.log):"
    grep -E '^[0-9]+% tests passed' "build/ctest-load-$run.log" || true
    sed -n '/The following tests FAILED/,$p' "build/ctest-load-$run.log"
    failed=1
  fi
  left=$(find "$TMPDIR" -mindepth 1 -maxdepth 2 | head -n 20)
  if [[ -n $left ]]; then
    echo "--- run $run left in TMPDIR:"
    echo "$left"
    failed=1
  fi
  rm -rf "$TMPDIR"
done

gained=$(comm -13 <(echo "$before") <(tmp_names))
if [[ -n $gained ]]; then
  echo "--- /tmp gained:"
  echo "$gained" | head -n 20
  failed=1
fi
((failed == 0)) && echo "$runs runs beside $jobs CPU hogs passed; TMPDIR and /tmp as they were"
exit "$failed"
