# Sourced by the scripts that run a program of their own on the amd64 VM (scripts/soak.sh,
# scripts/vmfuzz.sh). Needs JDK, ROOT, JOBS and a fail function.
#
#   build_libraries BUILD LABEL                the library and the host library, built in BUILD
#   compile_java_classes OUT NAME SOURCE_DIR   classes in OUT/classes/{patch,host,NAME}
#
# compile_java_classes compiles the toolkit's classes as a patch of java.desktop (as
# scripts/test-java.sh compiles them), the host's classes and the program's own, and sets
# MODULE_OPTS to the options that run them.
build_libraries() {
  local build=$1 label=$2
  echo "=== $label: building the library and the host library in $build"
  cmake -S "$ROOT" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$build.configure.log" 2>&1 \
    || { tail -20 "$build.configure.log"; fail "configuring failed"; }
  cmake --build "$build" -j "$JOBS" --target glesrender glesrenderhost >"$build.build.log" 2>&1 \
    || { tail -30 "$build.build.log"; fail "building failed"; }
}

compile_java_classes() {
  local out=$1 name=$2 sources=$3 pkg
  mkdir -p "$out/classes/patch" "$out/classes/host" "$out/classes/$name"
  local -a patch_sources host_sources own_sources
  mapfile -t patch_sources < <(find "$ROOT/java/src" -name '*.java' | sort)
  mapfile -t host_sources < <(find "$ROOT/java/host" -name '*.java' | sort)
  mapfile -t own_sources < <(find "$sources" -name '*.java' | sort)
  "$JDK/bin/javac" -Xlint:all -Werror -XDignore.symbol.file --patch-module java.desktop="$ROOT/java/src" \
    -d "$out/classes/patch" "${patch_sources[@]}" || fail "compiling java/src failed"
  MODULE_OPTS=(--patch-module java.desktop="$out/classes/patch")
  while read -r pkg; do
    MODULE_OPTS+=(--add-exports "java.desktop/$pkg=ALL-UNNAMED")
  done < <(cd "$out/classes/patch" && find . -name '*.class' -printf '%h\n' | sed 's#^\./##; s#/#.#g' \
             | grep -v '^java\.awt$' | sort -u)
  "$JDK/bin/javac" -Xlint:all -Werror "${MODULE_OPTS[@]}" -d "$out/classes/host" \
    "${host_sources[@]}" || fail "compiling java/host failed"
  "$JDK/bin/javac" -Xlint:all -Werror "${MODULE_OPTS[@]}" -cp "$out/classes/host" \
    -d "$out/classes/$name" "${own_sources[@]}" || fail "compiling ${sources#"$ROOT"/} failed"
}
