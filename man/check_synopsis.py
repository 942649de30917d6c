#!/usr/bin/env python3
# SPDX-License-Identifier: ISC
"""Compares the SYNOPSIS of every manual page with the declarations in the
public header: each declaration must appear on a page exactly as the header
spells it (types, names, parameters), and each page may declare only what
the header declares.

    check_synopsis.py HEADER PAGE...
"""
import re
import shlex
import sys

from synopsis_compare import compare


def normalise(text):
    text = re.sub(r"\s+", " ", text).strip()
    text = re.sub(r"\(\s+", "(", text)
    text = re.sub(r"\s+\)", ")", text)
    text = re.sub(r"\s*,\s*", ", ", text)
    text = re.sub(r"\*\s+(?=\w)", "*", text)  # "char * s" and "char *s" alike
    return text


def header_declarations(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"^\s*#.*$", " ", text, flags=re.M)
    declarations = set()
    for statement in text.split(";"):
        if "VELQUARIN_API" not in statement:
            continue
        statement = statement[statement.index("VELQUARIN_API") + len("VELQUARIN_API"):]
        statement = re.sub(r"\bVELQUARIN_NOEXCEPT\b", " ", statement)
        statement = re.sub(r"\bVELQUARIN_PRINTF\([^)]*\)", " ", statement)
        statement = re.sub(r"\bVELQUARIN_NEW_STRING\b", " ", statement)
        declarations.add(normalise(statement))
    return declarations


def page_declarations(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    try:
        start = lines.index(".Sh SYNOPSIS") + 1
    except ValueError:
        return set()
    declarations = set()
    return_type = None
    open_function = None
    for line in lines[start:]:
        if line.startswith(".Sh "):
            break
        macro, _, rest = line.partition(" ")
        args = shlex.split(rest) if rest else []
        if macro == ".Ft":
            return_type = " ".join(args)
        elif macro == ".Fn":
            params = ", ".join(args[1:]) or "void"
            declarations.add(normalise(f"{return_type} {args[0]}({params})"))
        elif macro == ".Fo":
            open_function = (args[0], [])
        elif macro == ".Fa" and open_function is not None:
            open_function[1].append(" ".join(args))
        elif macro == ".Fc" and open_function is not None:
            name, params = open_function
            declarations.add(normalise(f"{return_type} {name}({', '.join(params)})"))
            open_function = None
        elif macro == ".Vt":
            declarations.add(normalise(" ".join(a for a in args if a != ";")))
    return declarations


def main():
    header, pages = sys.argv[1], sys.argv[2:]
    return compare("check_synopsis", header_declarations(header), pages, page_declarations, 1)


if __name__ == "__main__":
    sys.exit(main())
