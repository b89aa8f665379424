#!/usr/bin/env bash
# The yardstick of export_bench's dbf mode: LibreOffice headless converting
# the same rows from CSV to a dBase table. Usage: dbf_baseline.sh IN.vtd DIR
# (export_bench from the build folder on PATH or in $EXPORT_BENCH); prints:
# rows=N libreoffice_dbf_s=S
exec "$(dirname "$0")/libreoffice_from_csv.sh" "$1" "$2" "Text - txt - csv (StarCalc):44,34,76,1" dbf
