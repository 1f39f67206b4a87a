#!/usr/bin/env python3
"""Writes the BNA fixtures: one file for each header layout (first lines of
one to four tokens), islands, ellipses and points, malformed polygons for
the ring check and its question, and the hostile variants. Run from this
folder; the files are committed beside it."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))

FILES = {
    "one_token.bna": "   -2\n0 0\n5 5\n   1\n7 8\n",
    "two_tokens.bna": '"Road" -3\n0,0\n1,1\n2,0\n"Well" 1 3,4\n',
    "three_tokens.bna": (
        '"Lake","Islands",10\n'
        "0,0 10,0 10,10 0,10 0,0\n"
        "2,2 4,2 4,4 2,2\n"
        "0,0\n"
        '"Circle","C",2\n5,5\n5,0\n'
        "'Pt',\"Q's\",-1\n1,1\n"
        '"Dot","D",1,2,3\n'
    ),
    "four_tokens.bna": '"%s","B","drop",-2\n0 0 1 1\n"Long", "Second", "x", 1\n9 9\n' .replace(
        '"Long"', '"' + "L" * 70 + '"'),
    "malformed.bna": (
        '"%s%n%x","x",4\n0,0 1,1 0,0 2,2\n'
        '"Bad2","y",5\n0,0 1,0 1,1 0,1 5,5\n'
        '"Good","z",1\n3,3\n'
    ),
}

HOSTILE = {
    "count_beyond": '"A","B",1\n1,1\n"C","D",2000000000\n1,1 2,2\n',
    "count_word": '"A","B",1\n1,1\n"C","D",many\n1,1\n',
    "count_fraction": '"A","B",1\n1,1\n"C","D",2.5\n1,1 2,2\n',
    "coordinate_word": '"A","B",1\n1,1\n"C","D",-2\n1,1 x,2\n',
    "pairs_cut": '"A","B",1\n1,1\n"C","D",-3\n1,1 2,2 3\n',
}


def main():
    for name, text in FILES.items():
        with open(os.path.join(HERE, name), "w", newline="") as f:
            f.write(text)
    os.makedirs(os.path.join(HERE, "hostile"), exist_ok=True)
    for name, text in HOSTILE.items():
        with open(os.path.join(HERE, "hostile", name + ".bna"), "w", newline="") as f:
            f.write(text)


if __name__ == "__main__":
    main()
