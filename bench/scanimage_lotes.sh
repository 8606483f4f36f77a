#!/bin/sh
# The same batches as ScanBench, written by scanimage: scanimage_lotes.sh <output folder> [batches]
pasta=$1
lotes=${2:-2}
mkdir -p "$pasta"
i=1
while [ "$i" -le "$lotes" ]; do
    scanimage -d test --source "Automatic Document Feeder" --mode Gray --resolution 200 \
        -l 0 -t 0 -x 190.5 -y 190.5 --format=jpeg --batch="$pasta/${i}_%d.jpg" 2>/dev/null
    i=$((i + 1))
done
