#!/usr/bin/env python3
# SPDX-License-Identifier: ISC
"""The UTF-8 form parse against two peers: Python's urllib.parse.parse_qsl
(keep_blank_values=True, errors='strict' and errors='replace') and Go's
url.ParseQuery, over generated query strings that mix escapes of every
byte, '+', empty segments, segments without '=', duplicate keys, ';',
bad escapes, %00 and invalid UTF-8, raw and escaped.

Every field the library gives is checked against what the peers give for
the same segment. Where the library means to differ, the difference is a
rule below, checked as strictly as agreement is, and counted:

  no-equals      A segment without '=' is no field (the core's rule); the
                 peers give the key with an empty value.
  bad-escape     A '%' without two hex digits refuses its side in the
                 strict parse (Go refuses the pair too); Python and the
                 lossy parse keep the '%'.
  not-utf8       A side that is not UTF-8 is refused alone; Python's strict
                 decoder refuses the whole string; Go keeps any bytes.
                 Of this and a %00 in one side, the first names the status.
  nul            %00 is refused (strict) or U+FFFD (lossy); Python and Go
                 keep U+0000.
  semicolon      Go refuses a segment holding ';'; the library and Python
                 take ';' as data.
  raw-high       A raw byte from 0x80 reaches Python as its %XX escape, the
                 same byte to both parsers: parse_qsl takes bytes only when
                 they are ASCII.

Any other difference is a mismatch; the run fails on the first few.

    run.py --probe FORM_PROBE --go-probe QUERY_PROBE [--count N] [--seed S]
"""
import argparse
import os
import random
import re
import subprocess
import sys
import tempfile
from collections import Counter
from urllib.parse import parse_qsl

STRICT, REPLACED, BAD_ESCAPE, NOT_UTF8, NUL = 0, 1, 2, 3, 4
BAD_ESCAPE_RE = re.compile(rb"%(?![0-9A-Fa-f]{2})")


# ---- Generating ----------------------------------------------------------------

def escaped(data, rng):
    return b"".join((b"%%%02x" if rng.random() < 0.5 else b"%%%02X") % b for b in data)


def code_point(rng):
    ranges = [(0x80, 0x7FF), (0x800, 0xD7FF), (0xE000, 0xFFFF), (0x10000, 0x10FFFF)]
    low, high = rng.choice(ranges)
    return chr(rng.randint(low, high)).encode("utf-8")


INVALID = [b"\xc0\x80", b"\xc1\xbf", b"\xe0\x80\x80", b"\xe0\x9f\xbf", b"\xf0\x80\x80\x80",
           b"\xf0\x8f\xbf\xbf", b"\xed\xa0\x80", b"\xed\xbf\xbf", b"\xf4\x90\x80\x80",
           b"\xf5\x80\x80\x80", b"\xff", b"\xfe", b"\x80", b"\xbf", b"\xc3", b"\xe2\x82",
           b"\xf0\x9f\x98", b"\xe2\x28\xa1", b"\xc3\x28"]
BAD = [b"%", b"%4", b"%zz", b"%g1", b"%%", b"%4%", b"%-1", b"% 1"]


def token(rng):
    """One piece of text: what a key or value is made of."""
    kind = rng.random()
    if kind < 0.30:
        return bytes(rng.choice(b"abcxyzABC019-._~*!'()") for _ in range(rng.randint(1, 4)))
    if kind < 0.38:
        return rng.choice([b"+", b" ", b"++"])
    if kind < 0.48:
        return escaped(bytes([rng.randint(0x01, 0x7F)]), rng)
    if kind < 0.60:
        return escaped(code_point(rng), rng)
    if kind < 0.66:
        return code_point(rng)  # raw UTF-8
    if kind < 0.74:
        bad = rng.choice(INVALID)
        return escaped(bad, rng) if rng.random() < 0.7 else bad
    if kind < 0.80:
        byte = rng.randint(0x80, 0xFF)
        return escaped(bytes([byte]), rng) if rng.random() < 0.7 else bytes([byte])
    if kind < 0.86:
        return rng.choice(BAD)
    if kind < 0.89:
        return rng.choice([b"%00", b"%00", b"\x01", b"\x1f", b"\x7f"])
    if kind < 0.93:
        return rng.choice([b";", b"a;b", b"%3B", b"%3b"])
    if kind < 0.97:
        return rng.choice([b"%26", b"%3D", b"%2B", b"%25", b"%20"])
    return rng.choice([b"=", b"=="])


def text(rng, most):
    return b"".join(token(rng) for _ in range(rng.randint(0, most)))


def query(rng):
    """A query string: segments of several kinds, keys drawn again so that
    duplicates are common, or now and then any soup of tokens and '&'."""
    if rng.random() < 0.1:
        return b"".join(rng.choice([token(rng), b"&", b"="]) for _ in range(rng.randint(0, 30)))
    keys = []
    segments = []
    for _ in range(rng.randint(0, 8)):
        kind = rng.random()
        if kind < 0.10:
            segments.append(b"")
        elif kind < 0.20:
            segments.append(text(rng, 3).replace(b"=", b""))  # no '='
        else:
            if keys and rng.random() < 0.3:
                key = rng.choice(keys)
            else:
                key = text(rng, 3).replace(b"=", b"")
                keys.append(key)
            segments.append(key + b"=" + text(rng, 6))
    return b"&".join(segments)


# ---- The peers -----------------------------------------------------------------

def for_python(raw):
    """The segment as parse_qsl takes it: a str of ASCII, a raw byte from
    0x80 written as its escape (rule raw-high)."""
    return "".join(chr(b) if b < 0x80 else "%%%02X" % b for b in raw)


def python_side(raw, errors, is_key):
    """A side decoded by parse_qsl alone: its text, or None when the strict
    decoder refused it."""
    segment = for_python(raw) + "=" if is_key else "=" + for_python(raw)
    try:
        [(key, value)] = parse_qsl(segment, keep_blank_values=True, errors=errors)
    except UnicodeDecodeError:
        return None
    return key if is_key else value


def python_segment(raw, errors):
    try:
        return parse_qsl(for_python(raw), keep_blank_values=True, errors=errors)
    except UnicodeDecodeError:
        return None


# ---- Comparing -----------------------------------------------------------------

class Check:
    def __init__(self):
        self.rules = Counter()
        self.agreed = Counter()
        self.mismatches = []

    def fail(self, source, what):
        self.mismatches.append((source, what))


def parse_probe_fields(line, mode):
    name, *fields = line.rstrip("\n").split("\t")
    assert name == mode, (name, mode)
    parsed = []
    for field in fields:
        key, value, status = field.split(":")
        parsed.append((None if key == "-" else bytes.fromhex(key),
                       None if value == "-" else bytes.fromhex(value), int(status)))
    return parsed


def side_reason(raw, is_key):
    """Why the strict parse must refuse a side, by the rules; None when it
    must not. Of a U+0000 and bytes that are not UTF-8, the first counts:
    the decoded bytes come from parse_qsl with errors='surrogateescape',
    and Python's strict decoder says where they stop being UTF-8."""
    if BAD_ESCAPE_RE.search(raw):
        return BAD_ESCAPE
    decoded = python_side(raw, "surrogateescape", is_key).encode("utf-8", "surrogateescape")
    try:
        decoded.decode("utf-8")
        first_error = len(decoded)
    except UnicodeDecodeError as error:
        first_error = error.start
    first_nul = decoded.find(b"\x00")
    if 0 <= first_nul < first_error:
        return NUL
    return NOT_UTF8 if first_error < len(decoded) else None


def check_input(source, strict, lossy, go_line, check):
    segments = source.split(b"&")
    go_fields = go_line.rstrip("\n").split("\t")
    go_verdict = go_fields.pop()
    if go_verdict != "map-ok":
        check.fail(source, "Go's map is not what its segments give")
    if len(go_fields) != len(segments):
        check.fail(source, "Go gave %d segments for %d" % (len(go_fields), len(segments)))
        return
    # Python's whole-string parse is its segments' parses in order.
    whole = python_segment(source, "replace")
    pieces = [pair for s in segments for pair in python_segment(s, "replace")]
    if whole != pieces:
        check.fail(source, "parse_qsl of the whole string is not its segments'")
    strict_whole_refused = python_segment(source, "strict") is None
    strict_any_refused = any(python_segment(s, "strict") is None for s in segments)
    if strict_whole_refused != strict_any_refused:
        check.fail(source, "parse_qsl strict refuses the whole string unlike its segments")

    expected_fields = 0
    for index, segment in enumerate(segments):
        go = go_fields[index]
        if segment == b"":
            if go != "N" or python_segment(segment, "replace") != []:
                check.fail(source, "a peer gave a pair for an empty segment")
            check.agreed["empty segment"] += 1
            continue
        if b"=" not in segment:
            # Rule no-equals: the peers' (key, "") is no field here.
            py = python_segment(segment, "replace")
            if len(py) != 1 or py[0][1] != "":
                check.fail(source, "Python's pair for a segment without '=' has a value")
            if b";" not in segment and not BAD_ESCAPE_RE.search(segment) and not go.startswith("P:"):
                check.fail(source, "Go gave no pair for a segment without '='")
            check.rules["no-equals"] += 1
            continue
        field_index = expected_fields
        expected_fields += 1
        if field_index >= len(strict) or field_index >= len(lossy):
            check.fail(source, "the library has fewer fields than segments holding '='")
            return
        key_raw, value_raw = segment.split(b"=", 1)
        check_field(source, segment, (key_raw, value_raw), strict[field_index], lossy[field_index],
                    go, check)
    if expected_fields != len(strict) or expected_fields != len(lossy):
        check.fail(source, "the library has more fields than segments holding '='")


def check_field(source, segment, raws, strict, lossy, go, check):
    reasons = []
    replaced = False
    for is_key, raw, ours, ours_lossy in ((True, raws[0], strict[0], lossy[0]),
                                          (False, raws[1], strict[1], lossy[1])):
        py_strict = python_side(raw, "strict", is_key)
        py_replace = python_side(raw, "replace", is_key)
        reason = side_reason(raw, is_key)
        reasons.append(reason)
        # The lossy parse replaced something where Python's strict decoder
        # refuses the side or finds U+0000 in it.
        replaced = replaced or py_strict is None or "\x00" in py_strict
        side = "key" if is_key else "value"
        if any(b >= 0x80 for b in raw):
            check.rules["raw-high"] += 1
        # Strict: the side is Python's text, or refused by a rule.
        if reason is None:
            if py_strict is None or ours != py_strict.encode("utf-8"):
                check.fail(source, "strict %s %r, Python %r" % (side, ours, py_strict))
            check.agreed["strict side"] += 1
        elif ours is not None:
            check.fail(source, "strict %s %r kept, rule %d refuses it" % (side, ours, reason))
        else:
            check.rules[{BAD_ESCAPE: "bad-escape", NOT_UTF8: "not-utf8", NUL: "nul"}[reason]] += 1
        # Lossy: Python's replacement, U+0000 as U+FFFD (rule nul).
        want = py_replace.replace("\x00", "\ufffd").encode("utf-8")
        if ours_lossy != want:
            check.fail(source, "lossy %s %r, Python %r" % (side, ours_lossy, py_replace))
        check.agreed["lossy side"] += 1
    want_status = next((r for r in reasons if r is not None), STRICT)
    if strict[2] != want_status:
        check.fail(source, "strict status %d for %r, want %d" % (strict[2], segment, want_status))
    if lossy[2] != (REPLACED if replaced else STRICT):
        check.fail(source, "lossy status %d for %r" % (lossy[2], segment))
    check_go(source, segment, raws, strict, go, check)


def check_go(source, segment, raws, strict, go, check):
    if b";" in segment:
        if go != "E":
            check.fail(source, "Go took a segment holding ';'")
        check.rules["semicolon"] += 1
        return
    bad = [BAD_ESCAPE_RE.search(raw) is not None for raw in raws]
    if go == "E":
        # Go refuses a bad escape's pair; the strict parse refuses its side.
        if not any(bad):
            check.fail(source, "Go refused %r without a bad escape" % segment)
        elif any(ours is not None for ours, is_bad in zip(strict[:2], bad) if is_bad):
            check.fail(source, "Go refused a bad escape the library kept")
        check.agreed["go refusal"] += 1
        return
    if any(bad):
        check.fail(source, "Go took a bad escape in %r" % segment)
        return
    _, key, value, key_valid, value_valid = go.split(":")
    for ours, theirs, valid in ((strict[0], key, key_valid), (strict[1], value, value_valid)):
        theirs = bytes.fromhex(theirs)
        if ours is not None:
            if ours != theirs:
                check.fail(source, "strict %r, Go %r" % (ours, theirs))
            check.agreed["go side"] += 1
        elif valid == "1" and b"\x00" not in theirs:
            check.fail(source, "refused %r, which Go finds valid UTF-8 without NUL" % theirs)
        else:
            check.rules["go keeps bytes that are not UTF-8 text"] += 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--probe", required=True, help="the form_probe program")
    parser.add_argument("--go-probe", required=True, help="the query_probe program")
    parser.add_argument("--count", type=int, default=3000)
    parser.add_argument("--seed", type=int, default=20)
    args = parser.parse_args()

    rng = random.Random(args.seed)
    sources = [query(rng) for _ in range(args.count)]
    with tempfile.TemporaryDirectory() as work:
        inputs = os.path.join(work, "inputs")
        with open(inputs, "w", encoding="ascii") as f:
            for source in sources:
                f.write(source.hex() + "\n")
        ours = subprocess.run([args.probe, inputs], check=True, capture_output=True,
                              text=True, timeout=600).stdout.splitlines()
        go = subprocess.run([args.go_probe, inputs], check=True, capture_output=True,
                            text=True, timeout=600).stdout.splitlines()
    if len(ours) != 2 * len(sources) or len(go) != len(sources):
        print("differential: the probes did not answer every input", file=sys.stderr)
        return 1

    check = Check()
    for i, source in enumerate(sources):
        check_input(source, parse_probe_fields(ours[2 * i], "strict"),
                    parse_probe_fields(ours[2 * i + 1], "lossy"), go[i], check)

    print("differential: %d query strings (seed %d), %d mismatches" %
          (len(sources), args.seed, len(check.mismatches)))
    print("  agreed: " + ", ".join("%s %d" % item for item in sorted(check.agreed.items())))
    print("  intended differences, by rule: " +
          ", ".join("%s %d" % item for item in sorted(check.rules.items())))
    for source, what in check.mismatches[:10]:
        print("  MISMATCH %r: %s" % (source, what), file=sys.stderr)
    return 1 if check.mismatches else 0


if __name__ == "__main__":
    sys.exit(main())
