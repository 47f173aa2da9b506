#!/usr/bin/env bash
# Part 10 of the benchmark: the Swing frame on the emulated armhf VM beside the amd64 VM.
#
#   bash bench/part10_swing_armhf.sh                    builds what it needs, measures, prints its section
#   PERF_REPORT_ONLY=1 bash bench/part10_swing_armhf.sh the section again from the raw figures
#
# bench/run.sh runs it with the others (PERF_PARTS="10" for it alone).
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

part10_needs() { echo "x86_64 armhf java x"; }

# Both VMs draw with Mesa's softpipe (llvmpipe does not run under qemu-arm), so that the
# two differ by the VM and its emulation only. The figure is a ratio of an emulated VM to a native
# one, not a device figure: it says how much of the frame's cost scales with the CPU that runs the
# Java side and the library.
#
# Each VM runs java/bench/glesswing/SwingBench's layer mode for ARMHF_SWING_SECONDS after a
# warm-up of ARMHF_SWING_WARMUP seconds, whole repaints and partial ones, ARMHF_SWING_ROUNDS
# rounds, one VM after the other in each round.
ARMHF_SWING_SECONDS=${ARMHF_SWING_SECONDS:-15}
ARMHF_SWING_WARMUP=${ARMHF_SWING_WARMUP:-15}
ARMHF_SWING_ROUNDS=${ARMHF_SWING_ROUNDS:-3}

# The classes as jars: the emulated 32-bit VM cannot list directories of this file system (see
# scripts/test-java.sh), so it cannot read the class directories.
part10_jars() {
  local jars=$OUT/swing-armhf/jars d
  mkdir -p "$jars"
  for d in patch host bench; do
    "$JDK_AMD64/bin/jar" --create --file "$jars/$d.jar" -C "$JAVA_CLASSES/$d" . || fail "jar of $d"
  done
}

part10_vm() {  # ABI REPAINT LOG
  local abi=$1 repaint=$2 log=$3 jars=$OUT/swing-armhf/jars java emu=() b
  case $abi in
    x86_64) java=$JDK_AMD64/bin/java b=$ROOT/build/perf-x86_64 ;;
    armhf) java=$JDK_ARMHF/bin/java b=$ROOT/build/perf-armhf emu=(qemu-arm) ;;
  esac
  GALLIUM_DRIVER=softpipe ${emu[@]:+"${emu[@]}"} "$java" -Xmx256m -Djava.awt.headless=true \
    --patch-module java.desktop="$jars/patch.jar" "${JAVA_MODULE_OPTS[@]:2}" \
    -Dglesrender.library="$b/native/libglesrender.so" -Dglesrender.host.library="$b/host/libglesrenderhost.so" \
    -Dglesswing.warmup="$ARMHF_SWING_WARMUP" -cp "$jars/host.jar:$jars/bench.jar" \
    glesswing.SwingBench layer "$ARMHF_SWING_SECONDS" $SWING_SIZE ${repaint/whole/} >>"$log" 2>&1
}

part10_run() {
  local dir=$OUT/swing-armhf r abi repaint line
  rm -rf "$dir" && mkdir -p "$dir"
  part10_jars
  log "10: the Swing frame on the armhf VM under qemu and the amd64 VM, softpipe ($ARMHF_SWING_ROUNDS rounds)"
  for r in $(seq "$ARMHF_SWING_ROUNDS"); do
    load_mark "$dir/load" "round-$r"
    for repaint in whole partial; do
      for abi in x86_64 armhf; do
        part10_vm "$abi" "$repaint" "$dir/$abi-$repaint.log" || fail "SwingBench on the $abi VM (see $dir/$abi-$repaint.log)"
        line=$(grep '^fps' "$dir/$abi-$repaint.log" | tail -1)
        echo "$abi $repaint $line" >>"$dir/figures"
      done
    done
  done
  load_mark "$dir/load" end
}

part10_report() {
  local dir=$OUT/swing-armhf abi repaint
  report_head 10 "The Swing frame on the emulated armhf VM" "$dir/figures" || return 0
  echo "Part 8's Swing scene (${SWING_SIZE/ /x}) through the layer on the armhf VM (OpenJDK 17 for armhf under"
  echo "\`qemu-arm\`) and on the amd64 VM, both drawing with Mesa's softpipe, which runs on both (llvmpipe does"
  echo "not run under qemu-arm); whole repaints and the repaint manager's partial ones (\`SwingBench layer\`,"
  echo "$ARMHF_SWING_SECONDS s after a warm-up of $ARMHF_SWING_WARMUP s, $ARMHF_SWING_ROUNDS rounds). Milliseconds a frame, median"
  echo "(lowest to highest). The armhf figure is an emulated VM's: read the ratio, not the time, and not as a"
  echo "device's (a device runs the Java side natively on a slower core and rasterises on its GPU)."
  echo
  echo "| repaints | amd64 VM (softpipe) | armhf VM under qemu (softpipe) | armhf / amd64, round by round |"
  echo "|---|---:|---:|---:|"
  for repaint in whole partial; do
    awk -v rp="$repaint" '
      $2 == rp && $1 == "x86_64" {a[++na] = 1000 / $4}
      $2 == rp && $1 == "armhf" {b[++nb] = 1000 / $4}
      function sort(v, n,   i, j, t) {for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) {t = v[j]; v[j] = v[j - 1]; v[j - 1] = t}}
      function med(v, n) {return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2}
      END {
        for (i = 1; i <= na && i <= nb; i++) r[i] = b[i] / a[i]
        nr = (na < nb ? na : nb)
        sort(a, na); sort(b, nb); sort(r, nr)
        printf "| %s | %.1f (%.1f to %.1f) | %.0f (%.0f to %.0f) | **%.1fx** (%.1f to %.1f) |\n", rp,
          med(a, na), a[1], a[na], med(b, nb), b[1], b[nb], med(r, nr), r[1], r[nr]
      }' "$dir/figures"
  done
  echo
  load_summary "$dir/load"
  echo
}

perf_alone 10
