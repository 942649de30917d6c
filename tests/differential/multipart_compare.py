#!/usr/bin/env python3
# SPDX-License-Identifier: ISC
"""The multipart parser against Go's mime/multipart reader and Python's
multipart package (python3-multipart) over generated bodies.

Each body is well formed or carries one fault of a known shape. For a well
formed body the three must give the same parts: names, filenames, content
types and content bytes. For a faulty one this library must refuse it with
the shape's own code, and each peer must do what RULES says it does with
that shape: refuse it for the same reason, or, where a peer reads the
shape differently on purpose or does not check it, what that peer is
known to do. Every such rule is an intended difference, listed in
vq_multipart_parse(3).

  multipart_compare.py --driver BUILD/multipart_driver --go-peer BUILD/multipart_peer \
      --count 100000 [--seed 1]
"""
import argparse
import hashlib
import json
import random
import struct
import subprocess
import sys

import logging

import multipart as pymultipart
from multipart import multipart as pymp

BCHARS = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz'()+_,-./:=? "
TOKEN_BCHARS = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz'+_-."

# Result codes of velquarin-web.h, by the class names used here.
CODES = {
    0: "ok", 30: "content_type", 31: "boundary", 32: "unterminated", 33: "boundary_line",
    34: "bare_line_end", 35: "header_syntax", 36: "boundary_in_header", 37: "disposition",
    38: "too_many_parts", 39: "limit", 40: "limit", 41: "limit",
}

# shape: (this library's class, Go's classes, Python's classes). "ok" means
# accepted with the same parts as this library would give for the body
# without its fault where that applies; "accepted" means accepted with
# whatever parts that peer reads (the peer does not check the fault).
RULES = {
    "valid": ("ok", {"ok"}, {"ok"}),
    # Go and this library skip a preamble; Python's parser wants the
    # boundary first (after CR LF bytes it skips).
    "preamble": ("ok", {"ok"}, {"no_first_boundary"}),
    # RFC 2046's transport padding after a boundary: Python reads the
    # first boundary line strictly and a later one as content.
    "padding": ("ok", {"ok"}, {"boundary_line", "unterminated", "accepted"}),
    "no_close": ("unterminated", {"unterminated"}, {"unterminated"}),
    # Go's reader ends without an error when the body ends inside a part's
    # header lines, and drops that part (so does its ReadForm): a partial
    # success this library refuses. A cut header line is one without a
    # colon to Go.
    "truncated": ("unterminated", {"unterminated", "accepted", "header_syntax"},
                  {"unterminated", "accepted"}),
    # Go switches to LF framing when its first boundary line ends in LF.
    "lf_only": ("bare_line_end", {"accepted"}, {"bare_line_end"}),
    # Go's header reader takes LF alone as a line end; Python's keeps a
    # lone LF inside the value.
    "lf_header": ("bare_line_end", {"accepted"}, {"accepted", "disposition", "bare_line_end"}),
    "lf_boundary": ("bare_line_end", {"boundary_line", "unterminated"}, {"accepted", "unterminated", "bare_line_end"}),
    # Python ends the header lines at a line without a colon.
    "no_colon": ("header_syntax", {"header_syntax"}, {"accepted", "disposition", "header_syntax"}),
    # Go joins a folded line to the one before it.
    "folded": ("header_syntax", {"accepted"}, {"header_syntax"}),
    # To Go the boundary line is a header line without a colon, or, when
    # the boundary holds one, a header line.
    "boundary_in_header": ("boundary_in_header",
                           lambda r: {"header_syntax", "accepted"} if ":" in r.boundary else {"header_syntax"},
                           {"header_syntax", "accepted", "disposition"}),
    "no_disposition": ("disposition", {"disposition"}, {"disposition"}),
    "no_name": ("disposition", {"disposition"}, {"disposition"}),
    "empty_name": ("disposition", {"disposition"}, {"disposition"}),
    # Python does not look at the disposition type.
    "not_form_data": ("disposition", {"disposition"}, {"accepted"}),
    # Go keeps both lines (this library refuses two names for one part);
    # Python keeps the last.
    "two_dispositions": ("disposition", {"disposition"}, {"accepted"}),
    "junk_after_boundary": ("boundary_line", {"boundary_line", "unterminated"}, {"accepted", "unterminated"}),
    # Python stops at the closing boundary's "--", whatever follows.
    "junk_after_close": ("boundary_line", {"boundary_line", "unterminated"}, {"accepted"}),
    # Neither peer limits the boundary to RFC 2046's 70 characters.
    "long_boundary": ("boundary", {"accepted"}, {"accepted"}),
    # Go's ReadForm refuses a 1001st part; Python's parser has no limit.
    "too_many_parts": ("too_many_parts", {"limit"}, {"accepted"}),
    # Python looks its headers up by exact name.
    "header_case": ("ok", {"ok"}, {"disposition"}),
}


def random_text(rng, alphabet, low, high):
    return "".join(rng.choice(alphabet) for _ in range(rng.randint(low, high)))


NAME_CHARS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123456789_-.[] %;=/()<>@,:?{}'"
UTF8_PIECES = ["é", "ü", "€", "日本", "😀", "Ren%C3%A9", "%22", "%0D%0A"]


def random_param_text(rng, allow_empty=False):
    """A name or filename as a browser writes it inside quotes (UTF-8, no
    raw quote or backslash), with now and then an escaped quote or
    backslash as older clients send them."""
    pieces = []
    for _ in range(rng.randint(0 if allow_empty else 1, 6)):
        roll = rng.random()
        if roll < 0.6:
            pieces.append(random_text(rng, NAME_CHARS, 1, 4))
        elif roll < 0.85:
            pieces.append(rng.choice(UTF8_PIECES))
        else:
            pieces.append(rng.choice(['\\"', "\\\\"]))
    text = "".join(pieces)
    return text if text or allow_empty else "x"


def unescape(raw):
    out, i = [], 0
    while i < len(raw):
        if raw[i] == "\\" and i + 1 < len(raw) and raw[i + 1] in '"\\':
            i += 1
        out.append(raw[i])
        i += 1
    return "".join(out)


def random_content(rng, boundary):
    b = boundary.encode()
    pieces = []
    for _ in range(rng.randint(0, 8)):
        roll = rng.random()
        if roll < 0.3:
            pieces.append(bytes(rng.randrange(256) for _ in range(rng.randint(0, 40))))
        elif roll < 0.5:
            pieces.append(rng.choice([b"\r", b"\n", b"\r\n", b"--", b"\r\n--", b"\0", b"-"]))
        elif roll < 0.7:
            pieces.append(b"\r\n--" + b[: rng.randint(0, len(b) - 1)])
        elif roll < 0.85:
            # The whole boundary, then a byte that makes it content.
            pieces.append(b"\r\n--" + b + rng.choice([b"x", b"0", b"-x", b"Q", b"\xff"]))
        else:
            pieces.append(random_text(rng, "abc \t", 0, 20).encode())
    content = b"".join(pieces)
    if rng.random() < 0.02:
        content = bytes(rng.randrange(256) for _ in range(rng.randint(1000, 20000)))
    return content


def is_delimiter_in(content, boundary):
    """Whether content would end early: a delimiter inside it, or the
    dash-boundary at its start, followed by what makes it one."""
    d = b"\r\n--" + boundary.encode()
    probe = content + b"\r\n"
    at = probe.find(d)
    while at != -1:
        nxt = probe[at + len(d): at + len(d) + 2]
        if nxt[:1] in (b" ", b"\t", b"\r", b"\n") or nxt == b"--":
            return True
        at = probe.find(d, at + 1)
    dash = b"--" + boundary.encode()
    if probe.startswith(dash):
        nxt = probe[len(dash): len(dash) + 2]
        if nxt[:1] in (b" ", b"\t", b"\r", b"\n") or nxt == b"--":
            return True
    return False


def random_boundary(rng, longest=70):
    if rng.random() < 0.5:
        return random_text(rng, TOKEN_BCHARS, 1, min(longest, 40))
    text = random_text(rng, BCHARS, 1, longest)
    return text.rstrip(" ") or "b"


def content_type_for(rng, boundary):
    needs_quotes = any(c not in TOKEN_BCHARS for c in boundary)
    value = '"%s"' % boundary if needs_quotes or rng.random() < 0.3 else boundary
    media = rng.choice(["multipart/form-data", "multipart/form-data", "Multipart/Form-Data"])
    extra = rng.choice(["", "; charset=utf-8"])
    return "%s%s; boundary=%s" % (media, extra, value)


class Body:
    def __init__(self, shape, content_type, body, parts, boundary):
        self.shape = shape
        self.boundary = boundary
        self.content_type = content_type
        self.body = body
        self.parts = parts  # the parts a well formed body gives, for "ok"


def make_part(rng, boundary, header_name_case=False):
    name_raw = random_param_text(rng)
    part = {"name": unescape(name_raw).encode(), "filename": None, "content_type": None}
    cd_name = "content-disposition" if header_name_case else "Content-Disposition"
    params = ['name="%s"' % name_raw]
    plain_filename = None
    if rng.random() < 0.4:
        fn_raw = random_param_text(rng, allow_empty=True)
        if rng.random() < 0.15:
            # Internet Explorer's whole path, its backslashes unescaped.
            fn_raw = "C:\\Users\\me\\" + random_text(rng, "abcdefgh", 1, 8) + ".txt"
        params.append('filename="%s"' % fn_raw)
        plain_filename = unescape(fn_raw).encode()
        part["filename"] = plain_filename
    extended = None
    if rng.random() < 0.1:
        text = rng.choice(["%E2%82%AC%20rates.txt", "a%2Fb", "plain", "%C3%A9t%C3%A9.pdf"])
        params.append("filename*=UTF-8''" + text)
        import urllib.parse
        extended = urllib.parse.unquote_to_bytes(text)
        part["filename"] = extended
    rng.shuffle(params)
    lines = ["%s: form-data; %s" % (cd_name, "; ".join(params))]
    if rng.random() < 0.5:
        ctype = rng.choice(["text/plain", "application/octet-stream", "image/png",
                            "text/plain; charset=utf-8"])
        lines.append(("content-type" if header_name_case else "Content-Type") + ": " + ctype)
        part["content_type"] = ctype.encode()
    if rng.random() < 0.1:
        lines.append("X-Extra: " + random_text(rng, "abc ;=", 1, 10).strip() or "X-Extra: v")
    rng.shuffle(lines)
    while True:
        content = random_content(rng, boundary)
        if not is_delimiter_in(content, boundary):
            break
    part["content"] = content
    part["python_filename"] = plain_filename
    return part, lines


def assemble(boundary, parts_lines, contents, close=True, nl=b"\r\n", preamble=b"",
             epilogue=b"", padding=b""):
    b = boundary.encode()
    out = [preamble]
    for lines, content in zip(parts_lines, contents):
        out.append(b"--" + b + padding + nl)
        for line in lines:
            out.append(line.encode() + nl)
        out.append(nl)
        out.append(content)
        out.append(nl)
    if close:
        out.append(b"--" + b + b"--" + padding + nl + epilogue)
    return b"".join(out)


SHAPES = [s for s in RULES if s != "valid"]


def generate(rng):
    roll = rng.random()
    shape = "valid" if roll < 0.55 else rng.choice(SHAPES)
    if shape == "too_many_parts" and rng.random() < 0.9:
        shape = "valid"  # 1001 parts are slow for the peers; kept rare
    boundary = random_boundary(rng)
    if shape == "long_boundary":
        boundary = random_text(rng, TOKEN_BCHARS, 71, 120)
    count = rng.randint(1, 6) if rng.random() < 0.9 else rng.randint(7, 60)
    if shape == "too_many_parts":
        count = 1001
    parts, lines = [], []
    for _ in range(count):
        part, part_lines = make_part(rng, boundary, header_name_case=(shape == "header_case"))
        if shape == "too_many_parts":
            part["content"] = b"v"
        parts.append(part)
        lines.append(part_lines)
    contents = [p["content"] for p in parts]
    ct = content_type_for(rng, boundary)
    kw = {}
    victim = rng.randrange(count)
    if shape == "preamble":
        kw["preamble"] = rng.choice([b"preamble\r\n", b"x\n--" + boundary.encode() + b"x\r\n",
                                     b"This is a message with multiple parts.\r\n\r\n"])
    elif shape == "padding":
        kw["padding"] = rng.choice([b" ", b"\t", b"  \t"])
    elif shape == "lf_only":
        kw["nl"] = b"\n"
    elif shape == "no_close":
        kw["close"] = False
    elif shape == "junk_after_close":
        kw["epilogue"] = b""
    elif shape == "lf_header":
        lines[victim] = lines[victim][:]
        lines[victim][0] = lines[victim][0] + "\n" + "X-After: 1"
    elif shape == "no_colon":
        lines[victim].insert(rng.randrange(len(lines[victim]) + 1), "Broken line")
    elif shape == "folded":
        lines[victim].append("X-Folded: a")
        lines[victim].append(" continued")
    elif shape == "boundary_in_header":
        lines[victim].insert(rng.randrange(len(lines[victim]) + 1), "--" + boundary)
    elif shape == "no_disposition":
        lines[victim] = [l for l in lines[victim] if not l.lower().startswith("content-disposition")]
        if not lines[victim] and rng.random() < 0.5:
            lines[victim] = ["Content-Type: text/plain"]
    elif shape == "no_name":
        lines[victim] = ["Content-Disposition: form-data; filename=\"a.txt\""]
    elif shape == "empty_name":
        lines[victim] = ['Content-Disposition: form-data; name=""']
    elif shape == "not_form_data":
        lines[victim] = ['Content-Disposition: attachment; name="a"']
    elif shape == "two_dispositions":
        lines[victim] = lines[victim] + ['Content-Disposition: form-data; name="other"']
    body = assemble(boundary, lines, contents, **kw)
    b = boundary.encode()
    if shape == "truncated":
        # Cut somewhere before the closing boundary ends.
        close_at = body.rfind(b"--" + b + b"--")
        body = body[: rng.randrange(close_at + len(b) + 3)]
    elif shape == "lf_boundary":
        # One boundary line, not the first, ended by LF alone.
        if count < 2:
            lines.append(lines[0])
            contents.append(b"x")
            count = 2
        body = assemble(boundary, lines, contents)
        marks = [i for i in range(len(body)) if body.startswith(b"\r\n--" + b + b"\r\n", i)]
        at = marks[rng.randrange(len(marks))] if marks else None
        if at is None:
            shape = "valid"
        else:
            end = at + 4 + len(b)
            body = body[:end] + b"\n" + body[end + 2:]
    elif shape == "junk_after_boundary":
        marks = [i for i in range(len(body)) if body.startswith(b"\r\n--" + b + b"\r\n", i)]
        if not marks:
            body = body.replace(b"\r\n--" + b + b"--\r\n", b"\r\n--" + b + b" x\r\n--" + b + b"--\r\n")
        else:
            at = marks[rng.randrange(len(marks))] + 4 + len(b)
            body = body[:at] + rng.choice([b" x", b"\tjunk", b"\rx"]) + body[at:]
    elif shape == "junk_after_close":
        body = body[: -2] + rng.choice([b"epilogue", b"x\r\n", b"--\r\n"])
    return Body(shape, ct, body, parts, boundary)


# ---- What each parser gives -------------------------------------------------


def run_batch(program, records):
    payload = bytearray()
    for r in records:
        for field in (r.content_type.encode("utf-8"), r.body):
            payload += struct.pack("<I", len(field)) + field
    out = subprocess.run([program], input=bytes(payload), stdout=subprocess.PIPE, check=True).stdout
    lines = out.decode().splitlines()
    if len(lines) != len(records):
        raise SystemExit("%s answered %d records of %d" % (program, len(lines), len(records)))
    return [json.loads(line) for line in lines]


def unhex(text):
    return None if text is None else bytes.fromhex(text)


def ours(result):
    parts = [(unhex(p["name"]), unhex(p["filename"]), unhex(p["content_type"]), p["length"], p["digest"])
             for p in result["parts"]]
    return CODES[result["result"]], parts


def go_view(result):
    if result.get("media_error") == "media type":
        return "content_type", []
    if result.get("media_error") == "boundary":
        return "boundary", []
    error = result.get("error", "")
    if error:
        if "EOF" in error:
            return "unterminated", []
        if "malformed MIME header" in error:
            return "header_syntax", []
        if "expecting a new Part" in error or "unexpected line" in error:
            return "boundary_line", []
        return "other:" + error, []
    if "message too large" in result.get("form_error", ""):
        return "limit", []
    parts = []
    for p in result["parts"]:
        if p["dispositions"] != 1 or p["disposition"] != "form-data" or not p["name"]:
            return "disposition", []
        parts.append((unhex(p["name"]), unhex(p["filename"]), unhex(p["content_type"]),
                      p["length"], p["digest"]))
    return "accepted", parts


def python_view(record):
    ctype, params = pymp.parse_options_header(record.content_type.encode("utf-8"))
    if ctype.strip().lower() != b"multipart/form-data":
        return "content_type", []
    boundary = params.get(b"boundary")
    if not boundary:
        return "boundary", []
    parts = []
    state = {"headers": {}, "field": b"", "value": b"", "data": []}

    def on_part_begin():
        state["headers"], state["data"] = {}, []

    def on_header_field(data, start, end):
        state["field"] += data[start:end]

    def on_header_value(data, start, end):
        state["value"] += data[start:end]

    def on_header_end():
        state["headers"][state["field"]] = state["value"]
        state["field"], state["value"] = b"", b""

    def on_part_data(data, start, end):
        state["data"].append(data[start:end])

    def on_part_end():
        parts.append((state["headers"], b"".join(state["data"])))

    parser = pymp.MultipartParser(boundary, callbacks={
        "on_part_begin": on_part_begin, "on_header_field": on_header_field,
        "on_header_value": on_header_value, "on_header_end": on_header_end,
        "on_part_data": on_part_data, "on_part_end": on_part_end})
    try:
        parser.write(record.body)
        parser.finalize()
    except pymultipart.exceptions.MultipartParseError as error:
        message = str(error)
        if "boundary character" in message:
            return "no_first_boundary", []
        if "Did not find CR at end of boundary" in message:
            found = record.body[error.offset] if error.offset < len(record.body) else None
            return ("bare_line_end" if found == 0x0A else "boundary_line"), []
        if "LF" in message:
            return "bare_line_end", []
        if "header" in message:
            return "header_syntax", []
        return "other:" + message, []
    if parser.state != pymp.STATE_END:
        return "unterminated", []
    out = []
    for headers, data in parts:
        disposition, options = pymp.parse_options_header(headers.get(b"Content-Disposition"))
        name = options.get(b"name")
        if not name:
            return "disposition", []
        ctype = headers.get(b"Content-Type")
        out.append((name, options.get(b"filename"), ctype.strip() if ctype is not None else None,
                    len(data), hashlib.sha256(data).hexdigest()))
    return "accepted", out


def python_expected(record, parts):
    """What Python should give for our parts: its own filename rules (no
    filename*, Internet Explorer's paths cut to their last element)."""
    out = []
    for (name, filename, ctype, length, digest), made in zip(parts, record.parts):
        if made is not None and "python_filename" in made:
            filename = made["python_filename"]
        if filename is not None and (filename[1:3] == b":\\" or filename[:2] == b"\\\\"):
            filename = filename.split(b"\\")[-1]
        out.append((name, filename, ctype, length, digest))
    return out


def expected_parts(record):
    return [(p["name"], p["filename"], p["content_type"], len(p["content"]),
             hashlib.sha256(p["content"]).hexdigest()) for p in record.parts]


def judge(record, mine, go, py):
    shape = record.shape
    want_mine, want_go, want_py = RULES[shape]
    want_go = want_go(record) if callable(want_go) else want_go
    want_py = want_py(record) if callable(want_py) else want_py
    problems = []
    mine_class, mine_parts = mine
    if mine_class != want_mine:
        problems.append("this library: %s, the shape wants %s" % (mine_class, want_mine))
    if want_mine == "ok" and mine_class == "ok" and mine_parts != expected_parts(record):
        problems.append("this library's parts differ from the generated ones")
    go_class, go_parts = go
    if "ok" in want_go:
        if go_class != "accepted" or go_parts != mine_parts:
            problems.append("Go: %s %r, this library %r" % (go_class, go_parts[:3], mine_parts[:3]))
    elif go_class not in want_go:
        problems.append("Go: %s, the rule allows %s" % (go_class, sorted(want_go)))
    py_class, py_parts = py
    if "ok" in want_py:
        if py_class != "accepted" or py_parts != python_expected(record, mine_parts):
            problems.append("Python: %s %r, this library %r" % (py_class, py_parts[:3], mine_parts[:3]))
    elif py_class not in want_py:
        problems.append("Python: %s, the rule allows %s" % (py_class, sorted(want_py)))
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--driver", required=True)
    parser.add_argument("--go-peer", required=True)
    parser.add_argument("--count", type=int, default=2000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--batch", type=int, default=2000)
    parser.add_argument("--show", type=int, default=5, help="mismatches printed in full")
    args = parser.parse_args()
    logging.disable(logging.CRITICAL)  # Python's parser warns on every fault
    rng = random.Random(args.seed)
    mismatches, shapes, done = 0, {}, 0
    while done < args.count:
        records = [generate(rng) for _ in range(min(args.batch, args.count - done))]
        mine = run_batch(args.driver, records)
        go = run_batch(args.go_peer, records)
        for record, m, g in zip(records, mine, go):
            shapes[record.shape] = shapes.get(record.shape, 0) + 1
            problems = judge(record, ours(m), go_view(g), python_view(record))
            if problems:
                mismatches += 1
                if mismatches <= args.show:
                    print("mismatch, shape %s, Content-Type %r, body %r" %
                          (record.shape, record.content_type, record.body[:600]))
                    for problem in problems:
                        print("  " + problem)
        done += len(records)
    print("multipart differential: %d bodies, %d mismatches (seed %d)" % (done, mismatches, args.seed))
    print("  shapes: " + ", ".join("%s %d" % kv for kv in sorted(shapes.items())))
    return 1 if mismatches else 0


if __name__ == "__main__":
    sys.exit(main())
