#!/bin/sh
# Makes date_reference.txt: each built-in date/time format (by its index) at
# a few fixed instants, as GNU date formats them in the C locale and UTC.
# The GNU spelling of each format is written here by hand from the format's
# meaning, so that the reference does not come from our own conversion.
# Lines: index, instant ("YYYY-MM-DD HH:MM:SS") and the text, tab-separated;
# a few custom formats follow with "=" and their own text in place of the
# index.
set -eu
cd "$(dirname "$0")"
export LC_ALL=C TZ=UTC

formats='0 %-m/%-d/%y
1 %m/%d/%y
2 %b %d, %Y
3 %B %d, %Y
4 %-d-%b-%y
5 %-d-%b
6 %b-%y
7 %b-%Y
8 %B-%Y
9 %Y
10 %y
11 %B
12 %b
13 %m
14 %-m
15 %A
16 %a
17 %d
18 %-d
19 %-d/%-m/%y
20 %d/%m/%y
21 %y/%m/%d
22 %Y-%m-%d
23 %-I:%M %p
24 %-I:%M:%S %p
25 %-H:%M
26 %-H:%M:%S'

# A weekday morning, the last second of a century, a leap day at noon, just
# after midnight, and an afternoon early in the calendar's range.
instants='2026-01-05 07:08:09
1999-12-31 23:59:59
2000-02-29 12:00:00
2024-07-04 00:30:05
1905-03-01 13:45:00'

out=date_reference.txt.new
: >"$out"
echo "$formats" | while read -r index format; do
    echo "$instants" | while read -r instant; do
        printf '%s\t%s\t%s\n' "$index" "$instant" "$(date -u -d "$instant" "+$format")" >>"$out"
    done
done

# Custom formats: the text, a tab, its GNU spelling. Runs that mean nothing
# stand for their letter once; '%' is text; a d in a word is the day too.
customs='dddd, mmmm d, yyyy	%A, %B %-d, %Y
M/d/y	%-m/%-d/y
50%	50%%
yyy-ddddd nnn	y-d n
HH:NN:SS TT	%-H:%M:%S %p
Due: d.m.	%-due: %-d.%-m.'
echo "$customs" | while IFS='	' read -r text format; do
    echo "$instants" | while read -r instant; do
        printf '=%s\t%s\t%s\n' "$text" "$instant" "$(date -u -d "$instant" "+$format")" >>"$out"
    done
done
mv "$out" date_reference.txt
