#!/usr/bin/env python3
# SPDX-License-Identifier: ISC
"""Compares the SYNOPSIS of the C++ manual page with what velquarin.hpp
declares, as clang reads the header: every public type and function of
namespace velquarin (its detail namespace, nested classes, conversion
operators and the special members left out) must be shown as the header
declares it, and the page may show nothing else. What a class takes from
a base in the detail namespace (the owner behind String and Request) is
shown as the class's own: the base's public members, those a public
using-declaration names, and its constructors where the class inherits
them.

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

    # The instantiations of the detail namespace's class templates, by name,
    # with their type arguments: the bases classes take members from.
    specializations = {}
    # Their patterns by name: an implicit instantiation does not show which
    # parameters have default arguments.
    patterns = {}

    def collect(node):
        for child in node.get("inner", []):
            if child.get("kind") == "ClassTemplateDecl":
                pattern = next((c for c in child.get("inner", [])
                                if c.get("kind") == "CXXRecordDecl"), {})
                patterns[child["name"]] = pattern
            if child.get("kind") == "ClassTemplateSpecializationDecl":
                types = [a["type"]["qualType"] for a in child.get("inner", [])
                         if a.get("kind") == "TemplateArgument" and "type" in a]
                specializations.setdefault(child["name"], []).append((types, child))
            collect(child)

    def specialization(base):
        qual = base["type"].get("desugaredQualType", base["type"]["qualType"])
        match = re.fullmatch(r"velquarin::detail::(\w+)<(.*)>", qual)
        if match is None:
            return None
        name, arguments = match.groups()
        for types, node in specializations.get(name, []):
            if arguments.startswith(", ".join(types)):
                return node
        return None

    def parameter_nodes(node):
        return [c for c in node.get("inner", []) if c.get("kind") == "ParmVarDecl"]

    def parameters(node, pattern=None):
        defaults = [("init" in c) for c in parameter_nodes(pattern)] if pattern else []
        params = []
        for index, child in enumerate(parameter_nodes(node)):
            param = child["type"]["qualType"]
            if child.get("name"):
                param += " " + child["name"]
            if "init" in child or (index < len(defaults) and defaults[index]):
                param += " ="
            params.append(param)
        if node.get("variadic"):
            params.append("...")
        return ", ".join(params)

    def function(node, scope, record, name=None, pattern=None):
        if node.get("isImplicit") or node.get("explicitlyDeleted"):
            return
        kind, name = node["kind"], name or node["name"]
        params = parameters(node, pattern)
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

    def inherited(base, scope, record, named, constructors):
        """The members a class whose scope is scope takes from base: its
        public ones, those named by the class's public using-declarations
        and, when the class inherits them, its constructors but the
        default, copy and move ones, under the class's name."""
        def pattern_of(member):
            for candidate in patterns.get(base["name"], {}).get("inner", []):
                if (candidate.get("kind") == member["kind"]
                        and candidate.get("name") == member["name"]
                        and len(parameter_nodes(candidate)) == len(parameter_nodes(member))):
                    return candidate
            return None

        access = base["tagUsed"] != "class"
        for child in base.get("inner", []):
            kind = child.get("kind")
            if kind == "AccessSpecDecl":
                access = child["access"] == "public"
            elif kind == "CXXConstructorDecl":
                params = parameters(child)
                if constructors and params and base["name"] + "<" not in params:
                    function(child, scope, record, record, pattern_of(child))
            elif kind in MEMBER_KINDS and (access or child.get("name") in named):
                function(child, scope, record, None, pattern_of(child))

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
            named = set()
            for child in node["inner"]:
                if child.get("kind") == "AccessSpecDecl":
                    access = child["access"] == "public"
                elif child.get("kind") == "UsingDecl":
                    if access:
                        named.add(child["name"].rsplit("::", 1)[-1])
                elif access:
                    walk(child, f"{scope}{node['name']}::", node["name"], True)
            for base in node.get("bases", []):
                base_node = specialization(base)
                if base_node is not None and base.get("access") == "public":
                    inherited(base_node, f"{scope}{node['name']}::", node["name"], named,
                              node["name"] in named)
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
        collect(root)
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
