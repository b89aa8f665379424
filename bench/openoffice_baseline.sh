#!/usr/bin/env bash
# The yardstick of export_bench's openoffice mode: LibreOffice headless
# making an ODT text document of the same rows from CSV. Usage:
# openoffice_baseline.sh IN.vtd DIR (export_bench from the build folder on
# PATH or in $EXPORT_BENCH); prints: rows=N libreoffice_odt_s=S
exec "$(dirname "$0")/libreoffice_from_csv.sh" "$1" "$2" "Text (encoded):UTF8" odt
