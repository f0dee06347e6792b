#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/*_fuzz.cpp) with clang and libFuzzer into build/fuzz and runs one
# or all of them for a number of seconds each:
#   scripts/fuzz.sh codecs_fuzz 600     scripts/fuzz.sh all 600     scripts/fuzz.sh list
# Findings land in build/fuzz/findings/<target>/; the corpus grows in build/fuzz/corpus/<target>/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=${1:?usage: scripts/fuzz.sh <target>|all|list [seconds]}
seconds=${2:-60}
dir="$root/build/fuzz"
targets=$(cd "$root/fuzz" && ls *_fuzz.cpp | sed 's/\.cpp$//')
if [ "$target" = list ]; then echo "$targets"; exit 0; fi
[ -f "$dir/build.ninja" ] || CXX=clang++ cmake -S "$root/fuzz" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
if [ "$target" = all ]; then run=$targets; else run=${target%.cpp}; fi
cmake --build "$dir" -j 2 --target $run
status=0
for t in $run; do
  mkdir -p "$dir/corpus/$t" "$dir/findings/$t"
  echo "== $t for $seconds s"
  "$dir/$t" -max_total_time="$seconds" -rss_limit_mb=1024 -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$dir/findings/$t/" "$dir/corpus/$t" || status=$?
done
exit $status
