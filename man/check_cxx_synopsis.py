#!/usr/bin/env python3
# SPDX-License-Identifier: ISC
"""Compares the SYNOPSIS of the C++ manual page with what velquarin.hpp
declares, as clang reads the header: every public type and function of
namespace velquarin (its detail namespace, nested classes, conversion
operators and the special members left out) must be shown as the header
declares it, and the page may show nothing else.

    check_cxx_synopsis.py CLANGXX INCLUDE_DIR PAGE...

The page spells names below namespace velquarin (Request::read,
response::print) and parameters with their names; a default argument is
compared as being there, not by its value.
"""
import json
import re
import shlex
import subprocess
import sys

from synopsis_compare import compare


MEMBER_KINDS = ("CXXMethodDecl", "CXXConstructorDecl", "CXXDestructorDecl", "CXXConversionDecl")


def normalise(text):
    text = text.replace("velquarin::", "")
    text = re.sub(r"\s+", " ", text).strip()
    text = re.sub(r"\(\s+", "(", text)
    text = re.sub(r"\s+\)", ")", text)
    text = re.sub(r"\s*,\s*", ", ", text)
    text = re.sub(r"\s*=[^,)]*", " =", text)  # "Text text = nullptr" -> "Text text ="
    text = re.sub(r"([*&])\s+(?=\w)", r"\1", text)  # "char * s" and "char *s" alike
    text = re.sub(r"(\w)\s*([*&]+)", r"\1 \2", text)  # "char*" and "char *" alike
    return text


def declarations_of(clangxx, include_dir):
    """The header's public interface, as normalised declaration strings."""
    flags = subprocess.run(["pkg-config", "--cflags", "glib-2.0"], check=True,
                           capture_output=True, text=True).stdout.split()
    result = subprocess.run(
        [clangxx, "-std=c++17", "-x", "c++", "-fsyntax-only", "-I", include_dir, *flags,
         "-Xclang", "-ast-dump=json", "-Xclang", "-ast-dump-filter=velquarin", "-"],
        input='#include "velquarin.hpp"\n', check=True, capture_output=True, text=True)
    decoder = json.JSONDecoder()
    text, at, roots = result.stdout, 0, []
    while True:
        while at < len(text) and text[at].isspace():
            at += 1
        if at == len(text):
            break
        node, at = decoder.raw_decode(text, at)
        roots.append(node)

    declared = set()

    def parameters(node):
        params = []
        for child in node.get("inner", []):
            if child.get("kind") == "ParmVarDecl":
                param = child["type"]["qualType"]
                if child.get("name"):
                    param += " " + child["name"]
                if "init" in child:
                    param += " ="
                params.append(param)
        if node.get("variadic"):
            params.append("...")
        return ", ".join(params)

    def function(node, scope, record):
        if node.get("isImplicit") or node.get("explicitlyDeleted"):
            return
        kind, name = node["kind"], node["name"]
        params = parameters(node)
        if kind == "CXXConstructorDecl":
            own = re.escape(record or "")
            # Default, copy and move constructors are the class's shape,
            # not its interface.
            if not params or re.fullmatch(rf"(const )?{own} &&?\w*", normalise(params)):
                return
            declared.add(normalise(f"{scope}{name}({params})"))
            return
        if kind in ("CXXDestructorDecl", "CXXConversionDecl") or name == "operator=":
            return
        returns = node["type"]["qualType"].split("(", 1)[0]
        static = "static " if node.get("storageClass") == "static" else ""
        declared.add(normalise(f"{static}{returns} {scope}{name}({params})"))

    def walk(node, scope, record, public):
        kind = node.get("kind")
        if kind == "NamespaceDecl":
            if node.get("name") == "detail":
                return
            inner_scope = "" if node.get("name") == "velquarin" else f"{scope}{node['name']}::"
            for child in node.get("inner", []):
                walk(child, inner_scope, None, True)
        elif kind == "CXXRecordDecl" and "inner" in node and not node.get("isImplicit"):
            if record is not None:
                return  # nested classes (Pairs::iterator) are described in words
            declared.add(normalise(f"{node['tagUsed']} {scope}{node['name']}"))
            access = node["tagUsed"] != "class"
            for child in node["inner"]:
                if child.get("kind") == "AccessSpecDecl":
                    access = child["access"] == "public"
                elif access:
                    walk(child, f"{scope}{node['name']}::", node["name"], True)
        elif kind == "EnumDecl" and record is None and public:
            tag = "enum class" if node.get("scopedEnumTag") else "enum"
            declared.add(normalise(f"{tag} {scope}{node['name']}"))
        elif kind == "FunctionDecl" and public:
            function(node, scope, record)
        elif kind in MEMBER_KINDS and record is not None:
            # A member defined outside its class shows up again at namespace
            # scope: the declaration in the class is the one that counts.
            function(node, scope, record)

    for root in roots:
        if root.get("kind") == "NamespaceDecl" and root.get("name") == "velquarin":
            walk(root, "", None, True)
    return declared


def page_declarations(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    start = lines.index(".Sh SYNOPSIS") + 1
    shown = set()
    returns = ""
    open_function = None
    for line in lines[start:]:
        if line.startswith(".Sh "):
            break
        macro, _, rest = line.partition(" ")
        args = shlex.split(rest) if rest else []
        if macro == ".Ft":
            returns = " ".join(args) + " "
        elif macro == ".Fn":
            shown.add(normalise(f"{returns}{args[0]}({', '.join(args[1:])})"))
            returns = ""
        elif macro == ".Fo":
            open_function = (args[0], [])
        elif macro == ".Fa" and open_function is not None:
            open_function[1].append(" ".join(args))
        elif macro == ".Fc" and open_function is not None:
            name, params = open_function
            shown.add(normalise(f"{returns}{name}({', '.join(params)})"))
            open_function, returns = None, ""
        elif macro == ".Vt":
            shown.add(normalise(" ".join(a for a in args if a != ";")))
    return shown


def main():
    clangxx, include_dir, pages = sys.argv[1], sys.argv[2], sys.argv[3:]
    return compare("check_cxx_synopsis", declarations_of(clangxx, include_dir), pages,
                   page_declarations, 20)


if __name__ == "__main__":
    sys.exit(main())
