# SPDX-License-Identifier: ISC
# Time per byte against input size for every transform beside memcpy, from
# the table of `transform_share sweep` (columns named in its header line).
#   gnuplot -e "data='sweep.txt'; output='time_per_byte.png'; title='...'" bench/transforms/time_per_byte.gp
if (!exists("title")) title = "velquarin transforms, time per byte"

set terminal pngcairo size 1200,900 font "DejaVu Sans,11" noenhanced
set output output
set title title
set logscale xy
set xrange [3072:22369621]
set xlabel "input size (bytes)"
set ylabel "ns per byte (median of warm calls)"
set xtics ("4 KiB" 4096, "16 KiB" 16384, "64 KiB" 65536, "256 KiB" 262144, \
           "1 MiB" 1048576, "4 MiB" 4194304, "16 MiB" 16777216)
set format y "%g"
set grid xtics ytics mytics
set key outside below center maxrows 5 width 2
set arrow from 4194304, graph 0 to 4194304, graph 1 nohead dashtype 3 lc rgb "#888888"
set label "body limit" at 4194304, graph 0.97 offset 0.5,0 textcolor rgb "#888888"

# Same colour for a transform and its GLib counterpart; GLib dashed.
plot data using 1:2 title "memcpy" with linespoints lw 3 pt 7 lc rgb "black", \
     ''   using 1:3 title "decode form text" with linespoints lw 2 pt 5 lc rgb "#1f77b4", \
     ''   using 1:4 title "g_uri_unescape_string, form text" with linespoints lw 1 pt 4 dt 2 lc rgb "#1f77b4", \
     ''   using 1:5 title "decode letters and digits" with linespoints lw 2 pt 9 lc rgb "#2ca02c", \
     ''   using 1:6 title "g_uri_unescape_string, letters and digits" with linespoints lw 1 pt 8 dt 2 lc rgb "#2ca02c", \
     ''   using 1:7 title "encode prose" with linespoints lw 2 pt 13 lc rgb "#d62728", \
     ''   using 1:8 title "g_uri_escape_string, prose" with linespoints lw 1 pt 12 dt 2 lc rgb "#d62728", \
     ''   using 1:9 title "HTML escape prose" with linespoints lw 2 pt 11 lc rgb "#9467bd", \
     ''   using 1:10 title "g_markup_escape_text, prose" with linespoints lw 1 pt 10 dt 2 lc rgb "#9467bd"
