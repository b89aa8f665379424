#!/bin/sh
# The XLS writer's cost per cell on both sides of the worksheet level's
# 16,384 rows: tables of 256 short texts a row, each text of its own, of
# 16,384, 16,385 and 65,536 rows, exported with the writer's defaults.
# Prints per size: rows, processor time per cell and the export's memory
# above the loaded table per cell. Figures in xls_long_sheet.md.
#   bench/xls_long_sheet.sh [BUILD_FOLDER] [WORK_FOLDER]
set -e
build=${1:-build}
work=${2:-$(mktemp -d)}
for rows in 16384 16385 65536; do
  "$build/bench/vtd_bench" make-wide 256 "$rows" "$work/sheet_$rows.vtd" --texts >/dev/null
  "$build/bench/export_bench" xls "$work/sheet_$rows.vtd" "$work/sheet_$rows.xls" 2>&1 | awk -v rows="$rows" '
    /^loaded_rss_mb=/ { split($0, kv, "="); loaded = kv[2] }
    /^rows=/ {
      for (i = 1; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
      cells = rows * 256
      printf "rows=%d export_cpu_s=%s us_per_cell=%.3f above_table_mb=%.1f bytes_per_cell=%.2f\n",
             rows, v["export_cpu_s"], v["export_cpu_s"] * 1e6 / cells, v["peak_rss_mb"] - loaded,
             (v["peak_rss_mb"] - loaded) * 1048576 / cells
    }'
done
rm -f "$work"/sheet_*.vtd "$work"/sheet_*.xls
