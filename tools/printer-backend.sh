#!/bin/sh
# The test printer's CUPS backend: each job's PostScript goes whole into
# DIR/job-ID.ps, where the device URI is spoolfile:DIR.
if [ $# -eq 0 ]; then
  echo 'file spoolfile "Unknown" "Job files in a folder"'
  exit 0
fi
dir=${DEVICE_URI#spoolfile:}
if [ -n "$6" ]; then cat "$6"; else cat; fi >"$dir/job-$1.tmp" || exit 1
chmod 644 "$dir/job-$1.tmp"
mv "$dir/job-$1.tmp" "$dir/job-$1.ps"
