#!/usr/bin/env bash
# The benchmark: every part in turn, and the report, docs/performance.md's form (bench/report-head.md,
# then each part's section), written to build/perf-results/report.md and printed.
#
#   bash bench/run.sh                      every part (about 20 minutes, 6 of them part 10's emulated VM)
#   PERF_REPORT_ONLY=1 bash bench/run.sh   the report again from the raw figures of the last runs;
#                                          a part without figures says "(Not measured.)"
#   PERF_PARTS="1 3" bash bench/run.sh     only some parts (the report has only their sections)
#
# The parts are bench/partN_NAME.sh, each runnable alone (see bench/lib.sh): 1 the limit, 2 the VM,
# 3 the texture cache, 4 partial updates, 5 scaling and memory, 6 own code against the recorded
# stream, 8 Swing paint traffic and the layer's processor time, 10 the Swing frame on the emulated
# armhf VM (there are no parts 7 and 9). A part added is a file and its number in ALL_PARTS.
# Each part builds only what it needs (partN_needs), once for the whole command.
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
renice -n 10 -p $$ >/dev/null 2>&1 || true

ALL_PARTS="1 2 3 4 5 6 8 10"
PERF_SELECTED=${PERF_PARTS:-$ALL_PARTS}
for part in $ALL_PARTS; do
  # shellcheck source=/dev/null
  source "$(ls "$ROOT"/bench/part"$part"_*.sh)"
done
for part in $PERF_SELECTED; do
  [[ " $ALL_PARTS " == *" $part "* ]] || fail "no part $part (parts: $ALL_PARTS)"
done

machine() {
  echo "$(nproc) cores, $(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo); $(. /etc/os-release; echo "$PRETTY_NAME"); Mesa $(dpkg-query -W -f='${Version}\n' libgl1-mesa-dri 2>/dev/null | head -1) llvmpipe under Xvfb"
}
if [ -z "${PERF_REPORT_ONLY:-}" ]; then
  for part in $PERF_SELECTED; do perf_measure "$part"; done
  machine >"$OUT/machine"
fi
for part in $PERF_SELECTED; do "part${part}_report" >"$OUT/part$part.md"; done

{
  cat "$ROOT/bench/report-head.md"
  echo
  echo "Machine of these figures: $(cat "$OUT/machine" 2>/dev/null || machine). Each part's section says when its figures were taken."
  echo
  for part in $PERF_SELECTED; do cat "$OUT/part$part.md"; done
} >"$OUT/report.md"
cat "$OUT/report.md"
