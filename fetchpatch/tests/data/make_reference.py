#!/usr/bin/env python3
"""Writes the update wizard's reference data with software independent of
the wizard's own crypto library (python3-cryptography for Ed25519, hashlib
for SHA-256):

  test.seed, test.pub     the test key pair (the secret as its 32-byte seed in hex)
  other.pub               a key the products do not trust
  descriptions.ini        update description sections, signed and hostile
  expected.txt            SECTION STATUS for each section (Valid, Invalid, NotSigned)
  stub.sh                 a package that records its arguments

The seeds are fixed so that running the script again gives the same files.
"""
import hashlib
import os

from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey
from cryptography.hazmat.primitives.serialization import Encoding, PublicFormat

HERE = os.path.dirname(os.path.abspath(__file__))
HEADER = "fetchpatch-update-1\n"
FIELDS = ["OldVersions", "NewVersion", "Size", "SHA256", "URL", "Args", "Description"]

STUB = b"""#!/bin/sh
# Records the arguments it was started with, one a line, in $FETCHPATCH_STUB_LOG
# (else args.txt beside itself).
log="${FETCHPATCH_STUB_LOG:-$(dirname "$0")/args.txt}"
: > "$log"
for a in "$@"; do printf '%s\\n' "$a" >> "$log"; done
"""


def key(seed_byte):
    seed = bytes([seed_byte]) * 32
    private = Ed25519PrivateKey.from_private_bytes(seed)
    public = private.public_key().public_bytes(Encoding.Raw, PublicFormat.Raw)
    return seed, private, public


def signed_text(section, values):
    text = HEADER + "Section=" + section.lower() + "\n"
    for f in FIELDS:
        text += f + "=" + values.get(f, "") + "\n"
    return text.encode()


def main():
    seed, private, public = key(7)
    _, other, other_public = key(9)
    with open(os.path.join(HERE, "test.seed"), "w") as f:
        f.write(seed.hex() + "\n")
    with open(os.path.join(HERE, "test.pub"), "w") as f:
        f.write(public.hex() + "\n")
    with open(os.path.join(HERE, "other.pub"), "w") as f:
        f.write(other_public.hex() + "\n")
    with open(os.path.join(HERE, "stub.sh"), "wb") as f:
        f.write(STUB)
    os.chmod(os.path.join(HERE, "stub.sh"), 0o755)
    digest = hashlib.sha256(STUB).hexdigest()
    size = str(len(STUB))
    base = {
        "OldVersions": "1.0, 1.1,1.2",
        "NewVersion": "1.2b",
        "Size": size,
        "SHA256": digest,
        "URL": "http://127.0.0.1:1/files/stub.sh",
        "Args": '--mode quiet "C:\\Program Files\\App" $HOME;rm',
        "Description": "Fixes and a faster grid",
    }

    sections = []  # (name, values, signer or None, section name signed, status)

    def add(name, status, change=None, signer=private, signed_as=None, after=None):
        values = dict(base)
        values.update(change or {})
        sections.append((name, values, signer, signed_as or name, status, after or {}))

    add("Good", "Valid")
    add("GoodUpperSection", "Valid", signed_as="GOODUPPERSECTION")
    add("SizeZero", "Invalid", {"Size": "0"})
    add("SizeNegative", "Invalid", {"Size": "-1"})
    add("SizeTrailing", "Invalid", {"Size": "12abc"})
    add("SizeTooBig", "Invalid", {"Size": "18446744073709551616"})
    add("SizeBeyondSigned", "Invalid", {"Size": "9223372036854775808"})
    add("SizeLargest", "Valid", {"Size": "9223372036854775807"})
    add("NoSize", "Invalid", {"Size": ""})
    add("NoNewVersion", "Invalid", {"NewVersion": ""})
    add("NoUrl", "Invalid", {"URL": ""})
    add("ShortDigest", "Invalid", {"SHA256": digest[:62]})
    add("Unsigned", "NotSigned", signer=None)
    add("OtherKey", "NotSigned", signer=other)
    add("OtherSection", "NotSigned", signed_as="Good")
    add("Altered", "NotSigned", after={"Args": "--evil"})
    add("AlteredUrl", "NotSigned", after={"URL": "http://127.0.0.1:1/files/other.sh"})
    add("ShortSignature", "NotSigned", after={"Signature": "ab" * 63})
    for name, url in [("NameIni", "FetchPatch.ini"), ("NameDots", ".."), ("NameHidden", ".bashrc"),
                      ("NameSlash", "a%2Fb"), ("NameEmpty", "")]:
        add(name, "Valid", {"URL": "http://127.0.0.1:1/files/" + url})

    lines = ["; Update descriptions for the tests, written by make_reference.py.", ""]
    expected = []
    for name, values, signer, signed_as, status, after in sections:
        lines.append("[%s]" % name)
        out = dict(values)
        if signer is not None:
            out["Signature"] = signer.sign(signed_text(signed_as, values)).hex()
        out.update(after)
        for f in FIELDS + ["Signature"]:
            if f in out and out[f] != "":
                lines.append("%s=%s" % (f, out[f]))
        lines.append("")
        expected.append("%s %s" % (name, status))
    with open(os.path.join(HERE, "descriptions.ini"), "w") as f:
        f.write("\n".join(lines))
    with open(os.path.join(HERE, "expected.txt"), "w") as f:
        f.write("\n".join(expected) + "\n")


if __name__ == "__main__":
    main()
