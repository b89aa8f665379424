#!/usr/bin/env bash
# LibreOffice headless converting the rows of a table from CSV, the
# yardstick of several export_bench modes. Usage:
# libreoffice_from_csv.sh IN.vtd DIR INFILTER FORMAT (export_bench from the
# build folder on PATH or in $EXPORT_BENCH). Writes the CSV of IN with
# export_bench text, converts it to FORMAT with the input filter in a
# profile of its own and prints: rows=N libreoffice_FORMAT_s=S
set -euo pipefail
in=$1 dir=$2 infilter=$3 format=$4
bench=${EXPORT_BENCH:-export_bench}
mkdir -p "$dir"
rows=$("$bench" text "$in" "$dir/rows.csv" --separator=, '--qualifier="' --charset=utf8 2>/dev/null |
  sed 's/rows=\([0-9]*\).*/\1/')
start=$(date +%s.%N)
soffice -env:UserInstallation="file://$dir/lo_profile" --headless --norestore \
  --infilter="$infilter" --convert-to "$format" --outdir "$dir" "$dir/rows.csv" >/dev/null 2>&1
end=$(date +%s.%N)
[ -s "$dir/rows.$format" ] || { echo "conversion failed" >&2; exit 1; }
awk -v r="$rows" -v f="$format" -v s="$start" -v e="$end" 'BEGIN { printf "rows=%s libreoffice_%s_s=%.3f\n", r, f, e - s }'
