#!/usr/bin/env python3
"""Writes spin_steps.txt: the value a stepped spin control shows after one
press (or an accelerated press of 5) from a start value, worked out in
decimal arithmetic. The step is delta x step, and the new value is
start + step rounded to a multiple of that step, halves away from zero.
Each line is "start step delta expected tie"; tie is 1 where the quotient
is exactly a half in decimal, where a binary computation may land on either
neighbour. Run from this folder."""
from decimal import Decimal, ROUND_HALF_UP

starts = [Decimal(n) / 100 for n in range(-250, 251, 7)] + [Decimal("1.15"), Decimal("-1.15"),
                                                         Decimal("2.675"), Decimal("0.125")]
steps = ["0.01", "0.1", "0.25", "0.5", "1", "2.5", "5"]
deltas = [1, -1, 5, -5]

with open("spin_steps.txt", "w", encoding="ascii", newline="\n") as out:
    for start in starts:
        for step in map(Decimal, steps):
            for delta in deltas:
                s = delta * step
                q = (start + s) / s
                whole = q.quantize(Decimal(1), rounding=ROUND_HALF_UP)
                tie = int(abs(q - q.to_integral_value(rounding="ROUND_FLOOR")) == Decimal("0.5"))
                expected = (whole * s).normalize()
                if expected == 0:
                    expected = Decimal(0)
                out.write(f"{start} {step} {delta} {expected} {tie}\n")
