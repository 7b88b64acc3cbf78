#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks the source tree against the layer table.

Every #include of every C++ file that names a header of the tree must name one of the including
file's own layer or of a layer that it uses (directly or through the layers it uses). A quoted
include is looked up as the compiler does: beside the including file first, then from the top of
the tree; an angle include, and the header of a Designer form's promoted widget, from the top. A header found outside the tree that way is a
fault too. X11 and xcb headers may appear only in the files the table's "x11" rows name. With
--links, the project's real library graph (one "library: linked;items" line per library, written
by CMake) must have no cycle, and every link must follow the table. With --sources, every library
builds only files of its own layers' folders (one "library source-folder: sources" line each). No
library's folder may lie inside the folder of a library that uses it.

Usage: check_layers.py --root SRC --table layers.txt [--links links.txt] [--sources sources.txt]
Exit status 0 when everything follows the table, 1 with one line per fault otherwise.
"""

import argparse
import fnmatch
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".ui")
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*(?:"([^"]+)"|<([^>]+)>)', re.M)
# The window system's own headers, and Qt's way to its X connection.
# A Designer form names the header of each promoted widget; its generated header includes it, from
# the build tree, so it is looked up from the top of the tree only.
UI_HEADER = re.compile(r"<header(?:\s[^>]*)?>\s*([^<\s]+)\s*</header>")
X11_HEADER = re.compile(r"^(?:X11|xcb)/|^xkbcommon/xkbcommon-x11\.h$")
X11_ACCESS = re.compile(r"\bQX11Application\b")


class Table:
    def __init__(self, path):
        self.layers = {}  # layer -> (library or None, [folders], [uses])
        self.ignored = []
        self.x11_units = []  # glob patterns of the files that may speak X11
        faults = []
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                line = line.split("#", 1)[0].strip()
                if not line:
                    continue
                words = line.split()
                if words[0] == "ignore":
                    self.ignored.extend(w.rstrip("/") for w in words[1:])
                    continue
                if words[0] == "x11":
                    self.x11_units.extend(words[1:])
                    continue
                if len(words) != 4:
                    faults.append(f"{path}:{number}: want 'layer library folders uses', got {line!r}")
                    continue
                layer, library, folders, uses = words
                if layer in self.layers:
                    faults.append(f"{path}:{number}: layer {layer} listed twice")
                self.layers[layer] = (
                    None if library == "-" else library,
                    [p.rstrip("/") for p in folders.split(",")],
                    [] if uses == "-" else uses.split(","),
                )
        for layer, (_, _, uses) in self.layers.items():
            for used in uses:
                if used not in self.layers:
                    faults.append(f"{path}: layer {layer} uses {used}, which has no row")
        self.reach = {layer: self._closure(layer) for layer in self.layers}
        # The tree shows the layers: no library's folder lies inside the folder of a library that
        # uses it (a library's folders may hold those of the libraries built on it).
        for inner, (inner_library, inner_folders, _) in self.layers.items():
            for outer, (outer_library, outer_folders, _) in self.layers.items():
                if not inner_library or not outer_library or inner_library == outer_library:
                    continue
                if inner not in self.reach[outer]:
                    continue
                for inner_folder in inner_folders:
                    for outer_folder in outer_folders:
                        if inner_folder.startswith(outer_folder + "/"):
                            faults.append(f"layer {inner}: its folder {inner_folder} lies inside {outer_folder}, "
                                          f"the folder of layer {outer}, which uses it")
        self.faults = faults

    def _closure(self, layer):
        seen, todo = set(), [layer]
        while todo:
            current = todo.pop()
            if current in seen:
                continue
            seen.add(current)
            todo.extend(self.layers.get(current, (None, [], []))[2])
        return seen

    def layer_of(self, relative):
        """The layer whose folder (or file) is the longest prefix of `relative`."""
        best, best_length = None, -1
        for layer, (_, folders, _) in self.layers.items():
            for folder in folders:
                if (relative == folder or relative.startswith(folder + "/")) and len(folder) > best_length:
                    best, best_length = layer, len(folder)
        return best

    def may_speak_x11(self, relative):
        return any(fnmatch.fnmatchcase(relative, pattern) for pattern in self.x11_units)

    def is_ignored(self, relative):
        return any(relative == p or relative.startswith(p + "/") for p in self.ignored)

    def cycles(self):
        """Layers that reach themselves through what they use."""
        return sorted(layer for layer, (_, _, uses) in self.layers.items()
                      if any(layer in self.reach[u] for u in uses))


def source_files(root, table):
    for folder, dirs, files in os.walk(root):
        relative_folder = os.path.relpath(folder, root)
        if relative_folder == ".":
            relative_folder = ""
        # Build trees and hidden folders are not sources.
        dirs[:] = sorted(d for d in dirs if not d.startswith(".")
                         and not os.path.exists(os.path.join(folder, d, "CMakeCache.txt"))
                         and not table.is_ignored(os.path.join(relative_folder, d).lstrip("/")))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(relative_folder, name).lstrip("/")


def resolve(root, relative, included, quoted):
    """Where the compiler finds `included`: a path relative to `root` (which may leave it, "../"
    first), or None for a header that is not in the tree (the system's, Qt's, or generated)."""
    bases = [os.path.dirname(relative), ""] if quoted else [""]
    for base in bases:
        candidate = os.path.normpath(os.path.join(base, included))
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def check_includes(root, table):
    faults = []
    for relative in source_files(root, table):
        layer = table.layer_of(relative)
        if layer is None:
            faults.append(f"{relative}: in no layer of the table")
            continue
        with open(os.path.join(root, relative), encoding="utf-8", errors="replace") as f:
            text = f.read()
        speaks_x11 = table.may_speak_x11(relative)
        if relative.endswith(".ui"):
            includes = [(m, m.group(1), False) for m in UI_HEADER.finditer(text)]
        else:
            includes = [(m, m.group(1) or m.group(2), m.group(1) is not None) for m in INCLUDE.finditer(text)]
        for match, included, quoted in includes:
            line = text.count("\n", 0, match.start()) + 1
            if X11_HEADER.search(included) and not speaks_x11:
                faults.append(f"{relative}:{line}: includes {included}, but only the X11 units may")
                continue
            found = resolve(root, relative, included, quoted)
            if found is None:
                continue
            if found == ".." or found.startswith("../"):
                faults.append(f"{relative}:{line}: includes {included}, which is outside the source tree")
                continue
            target = table.layer_of(found)
            if target is None:
                faults.append(f"{relative}:{line}: includes {included}, which is in no layer")
            elif target not in table.reach[layer]:
                where = "" if found == included else f", which is {found}"
                faults.append(f"{relative}:{line}: {layer} may not include {included}{where} ({target})")
        if not speaks_x11:
            for match in X11_ACCESS.finditer(text):
                line = text.count("\n", 0, match.start()) + 1
                faults.append(f"{relative}:{line}: reaches the X connection, but only the X11 units may")
    return faults


def read_links(path):
    links = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if ":" not in line:
                continue
            library, _, rest = line.partition(":")
            # $<LINK_ONLY:x> and other wrappers: keep the target-like words.
            names = re.findall(r"[A-Za-z0-9_.+-]+(?:::[A-Za-z0-9_.+-]+)?", rest.replace("LINK_ONLY", " "))
            links[library.strip()] = sorted(set(names))
    return links


def check_links(links, table):
    faults = []
    projects = set(links)
    layers_of = {}
    for layer, (library, _, _) in table.layers.items():
        if library:
            layers_of.setdefault(library, set()).add(layer)
    allowed = {}
    for library, layers in layers_of.items():
        reach = set().union(*(table.reach[l] for l in layers))
        allowed[library] = {table.layers[l][0] for l in reach if table.layers[l][0]}
    for library in sorted(projects):
        if library not in layers_of:
            faults.append(f"library {library}: in no layer of the table")
            continue
        for used in links[library]:
            if used in projects and used != library and used not in allowed[library]:
                faults.append(f"library {library} links {used}, which its layers do not use")
    # A cycle of the real graph, found depth first.
    state = {}

    def visit(library, path):
        state[library] = "open"
        for used in links.get(library, []):
            if used not in projects or used == library:
                continue
            if state.get(used) == "open":
                faults.append("library cycle: " + " -> ".join(path[path.index(used):] + [used]))
            elif used not in state:
                visit(used, path + [used])
        state[library] = "done"

    for library in sorted(projects):
        if library not in state:
            visit(library, [library])
    return faults


def in_build_tree(root, relative):
    """Whether `relative` lies in a build tree (a folder holding a CMakeCache.txt) inside `root`."""
    folder = os.path.dirname(relative)
    while folder:
        if os.path.exists(os.path.join(root, folder, "CMakeCache.txt")):
            return True
        folder = os.path.dirname(folder)
    return False


def check_sources(path, root, table):
    """Each library's sources lie in the folders of its own layers; generated ones (in a build
    tree, or outside the source tree) are not looked at."""
    faults = []
    layers_of = {}
    for layer, (library, _, _) in table.layers.items():
        if library:
            layers_of.setdefault(library, set()).add(layer)
    top = os.path.realpath(root)
    with open(path, encoding="utf-8") as f:
        for line in f:
            head, colon, rest = line.partition(": ")
            if not colon or " " not in head:
                continue
            library, _, folder = head.partition(" ")
            if library not in layers_of:
                continue  # check_links names a library in no layer
            for source in filter(None, rest.strip().split(";")):
                absolute = os.path.realpath(os.path.join(root, folder, source))
                relative = os.path.relpath(absolute, top)
                if relative.startswith("..") or in_build_tree(top, relative):
                    continue
                layer = table.layer_of(relative)
                if layer not in layers_of[library]:
                    faults.append(f"library {library} builds {relative}, which is in layer {layer}")
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--root", required=True)
    parser.add_argument("--table", required=True)
    parser.add_argument("--links")
    parser.add_argument("--sources")
    args = parser.parse_args()
    table = Table(args.table)
    faults = list(table.faults)
    faults += [f"layer cycle through {layer}" for layer in table.cycles()]
    faults += check_includes(args.root, table)
    if args.links:
        faults += check_links(read_links(args.links), table)
    if args.sources:
        faults += check_sources(args.sources, args.root, table)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} place(s) break the layer table {args.table}", file=sys.stderr)
        return 1
    print("every include and link follows the layer table")
    return 0


if __name__ == "__main__":
    sys.exit(main())
