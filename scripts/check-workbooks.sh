#!/usr/bin/env bash
# Opens the workbooks the writer produces in two independent spreadsheet programs and in Apache
# POI: writes the readback fixtures (export-shaped, numbers, empty, large, formulas of every kind
# in each of Excel 97, 5.0 and 4.0 that Gnumeric recalculates from their tokens, Excel 5.0 and
# 4.0, with a write password, with validations, hyperlinks and conditional formats, drawings,
# charts) with the readback tests and the program's sample extract with its tests, converts each
# with LibreOffice (headless, private profile) and Gnumeric's ssconvert into one CSV per sheet,
# compares every cell with the fixture's expectation and fails on any difference or on anything
# a reader prints on its error output. POI (scripts/PoiReadWorkbooks.java, run from source by a
# headless Java runtime) reads every cell, comment, link, name, validation, conditional format,
# shape and chart series of each file and must do so without an exception; its chart series are
# compared with the fixture's. Not part of test.sh: it installs all three.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/install-deps.sh"

"$root/scripts/install-missing.sh" libreoffice-calc-nogui gnumeric libapache-poi-java default-jre-headless

build="$root/build/debug-sanitize"
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DKORVEX_SANITIZE=ON \
  -DKORVEX_BUILD_TESTS=ON >/dev/null
cmake --build "$build" --target korvex_workbook_book_test korvex_app_reports_test

work=$(mktemp -d "${TMPDIR:-/tmp}/QVXcheckXXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/fixtures" "$work/libreoffice" "$work/gnumeric" "$work/profile" "$work/poi"
KORVEX_WORKBOOK_FIXTURES="$work/fixtures" "$build/workbook/book/korvex_workbook_book_test" \
  --gtest_filter='Readback.*:FormulaWorkbook.*:ExtrasReadback.*:WritePassword.Velvet*:DrawingWorkbook.*:ChartWorkbook.*' --gtest_brief=1
# The program's extract of the samples, as the history page writes it.
KORVEX_WORKBOOK_FIXTURES="$work/fixtures" QT_QPA_PLATFORM=offscreen \
  "$build/app/reports/korvex_app_reports_test" --gtest_filter='SampleExportTest.*' --gtest_brief=1

status=0
# A reader that hangs on a file (LibreOffice did on formulas of the wrong token forms) fails the
# check instead of stopping it.
reader_limit=300
# One Java run reads them all (each start compiles the reader); its report of each file is
# looked at with the other readers' results below.
poi_classpath=$(printf '%s:' /usr/share/java/{poi,commons-codec,commons-collections4,commons-math3}.jar)
java -cp "$poi_classpath" "$root/scripts/PoiReadWorkbooks.java" "$work/poi" "$work"/fixtures/*.xls \
  >"$work/poi.out" 2>&1 || true
for xls in "$work"/fixtures/*.xls; do
  base=$(basename "$xls" .xls)
  echo "== $base.xls"
  if [[ ! -f "$work/poi/$base.poi" ]]; then
    echo "POI wrote no report:"; cat "$work/poi.out"; status=1
  elif grep -q '^POI failed' "$work/poi/$base.poi"; then
    sed -n '/^POI failed/,$p' "$work/poi/$base.poi"; status=1
  fi
  # Token 12 = -1: one CSV per sheet, named <file>-<sheet>.csv; UTF-8 (76), comma, quote; token
  # 9: cells as shown, so that Booleans read TRUE and FALSE.
  if ! timeout "$reader_limit" soffice -env:UserInstallation="file://$work/profile" --headless --norestore \
      --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1' \
      --outdir "$work/libreoffice" "$xls" >"$work/lo.out" 2>"$work/lo.err"; then
    echo "LibreOffice failed:"; cat "$work/lo.out" "$work/lo.err"; status=1
  fi
  # Without Java LibreOffice says so on every start; that line is about the installation, not
  # about the file.
  grep -v 'failed to launch javaldx' "$work/lo.err" >"$work/lo.warnings" || true
  if [[ -s "$work/lo.warnings" ]]; then echo "LibreOffice warned:"; cat "$work/lo.warnings"; status=1; fi
  # --recalc: formula cells show what Gnumeric computes from their tokens, not the stored result.
  if ! timeout "$reader_limit" ssconvert --recalc -S --export-type=Gnumeric_stf:stf_csv "$xls" "$work/gnumeric/$base.%n.csv" \
      >"$work/gn.out" 2>"$work/gn.err"; then
    echo "ssconvert failed:"; cat "$work/gn.out" "$work/gn.err"; status=1
  fi
  # Gnumeric reads no OfficeArt object (OBJ kind 30, as Excel and LibreOffice write auto shapes)
  # and says so; it reads the rest of the file.
  grep -v -e 'unhandled excel object of type MS Drawing (0x1e)' -e '^$' "$work/gn.err" >"$work/gn.warnings" || true
  if [[ -s "$work/gn.warnings" || -s "$work/gn.out" ]]; then
    echo "ssconvert warned:"; cat "$work/gn.out" "$work/gn.warnings"; status=1
  fi
  /usr/bin/python3 "$root/scripts/compare_workbook_csv.py" "$work/fixtures/$base.json" \
    "$work/libreoffice/$base" "$work/gnumeric/$base" || status=1
  # Defined names, validations, conditional formats and hyperlinks: what LibreOffice reads.
  if [[ -f "$work/fixtures/$base.names" || -f "$work/fixtures/$base.extras" ]]; then
    soffice -env:UserInstallation="file://$work/profile" --headless --norestore --convert-to fods \
      --outdir "$work/libreoffice" "$xls" >"$work/lo.out" 2>"$work/lo.err" || status=1
    if [[ -f "$work/fixtures/$base.names" ]]; then
      /usr/bin/python3 "$root/scripts/check_workbook_names.py" "$work/libreoffice/$base.fods" \
        "$work/fixtures/$base.names" || status=1
    fi
    if [[ -f "$work/fixtures/$base.extras" ]]; then
      /usr/bin/python3 "$root/scripts/check_workbook_extras.py" "$work/libreoffice/$base.fods" \
        "$work/fixtures/$base.extras" || status=1
    fi
  fi
  # Drawings: comments, text boxes, shapes, pictures and form controls as LibreOffice reads them
  # (from its ODS conversion: the flat form leaves comments out).
  if [[ -f "$work/fixtures/$base.drawings" ]]; then
    soffice -env:UserInstallation="file://$work/profile" --headless --norestore --convert-to ods \
      --outdir "$work/libreoffice" "$xls" >"$work/lo.out" 2>"$work/lo.err" || status=1
    /usr/bin/python3 "$root/scripts/check_workbook_drawings.py" "$work/libreoffice/$base.ods" \
      "$work/fixtures/$base.drawings" || status=1
  fi
  # Charts: their kind, series range, legend, 3-D flag and axis limits as LibreOffice reads them
  # (flat ODS), and the plot of each graph as Gnumeric reads it (its own file format).
  if [[ -f "$work/fixtures/$base.charts" ]]; then
    soffice -env:UserInstallation="file://$work/profile" --headless --norestore --convert-to fods \
      --outdir "$work/libreoffice" "$xls" >"$work/lo.out" 2>"$work/lo.err" || status=1
    if ! ssconvert "$xls" "$work/gnumeric/$base.gnumeric" >"$work/gn.out" 2>"$work/gn.err" || [[ -s "$work/gn.err" ]]; then
      echo "ssconvert warned:"; cat "$work/gn.out" "$work/gn.err"; status=1
    fi
    /usr/bin/python3 "$root/scripts/check_workbook_charts.py" "$work/libreoffice/$base.fods" \
      "$work/gnumeric/$base.gnumeric" "$work/fixtures/$base.charts" "$work/poi/$base.poi" || status=1
  fi
done
if ((status == 0)); then echo "All workbooks read back alike in LibreOffice and Gnumeric, and POI read every one"; fi
exit $status
