#!/usr/bin/env python3
"""Checks that the modules and their areas keep their layers.

Reads the targets CMake knows (folder, sources, links), the modules lowest first with their areas
(a module of one folder is one area, "."), the order of the targets of an area that holds several,
and the headers an area offers to others where it names them; then every source and header under
the modules. An area may link only areas listed before it in its module (or areas of a module named
before its own), a target only the targets of its own area listed before it; a file may include a
header of another target only if its own target links that one, directly or through what the
linked targets pass on, and a header of another area only if that area offers it. Prints each break
with its file and line and exits with 1 if there is any.

Usage: area_rules.py SOURCE_ROOT MODEL_FILE
"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+(["<])([^">]+)[">]')
SOURCE_SUFFIXES = {".cpp", ".h"}
# The targets that other areas link; a loaded module is, like a program, linked by none.
LAYER_TYPES = {"STATIC_LIBRARY", "SHARED_LIBRARY", "OBJECT_LIBRARY", "INTERFACE_LIBRARY"}
# A library linked whole by its file, or a target's headers taken without its library.
NAMED_TARGET = re.compile(r"^\$<(?:TARGET_FILE:([^>]+)|TARGET_PROPERTY:([^,>]+),INTERFACE_INCLUDE_DIRECTORIES)>$")


def link_target(item):
    named = NAMED_TARGET.match(item)
    if named:
        return named.group(1) or named.group(2)
    # A private link of a static library is passed on for linking alone: its headers are not.
    if item.startswith("$<") or item.startswith("::@"):
        return None
    return item


class Model:
    def __init__(self, root, lines):
        self.root = root
        self.modules = []  # module folders, lowest first
        self.areas = {}  # area folder -> (module's position, area's position in the module)
        self.kind = {}
        self.folder = {}
        self.links = {}
        self.passes = {}
        self.owners = {}  # source file -> the targets that compile it
        self.rank = {}  # target -> its place among the targets of its area, lowest first
        self.offers = {}  # area folder -> the headers it offers to other areas, where it names them
        self.include_roots = []  # the module folders that name their headers by area
        sources = []
        for line in lines:
            fields = line.rstrip("\n").split("\t")
            if fields[0] == "area":
                if fields[1] not in self.modules:
                    self.modules.append(fields[1])
                    if fields[2] != ".":
                        self.include_roots.append(os.path.join(root, fields[1]))
                module = len(self.modules) - 1
                position = sum(1 for m, _ in self.areas.values() if m == module)
                self.areas[os.path.normpath(os.path.join(root, fields[1], fields[2]))] = (module, position)
            elif fields[0] == "rank":
                self.rank[fields[1]] = int(fields[2])
            elif fields[0] == "offers":
                self.offers.setdefault(os.path.normpath(os.path.join(root, fields[1])), set()).add(
                    os.path.normpath(os.path.join(root, fields[1], fields[2])))
            elif fields[0] == "target":
                name = fields[1]
                self.kind[name] = fields[2]
                self.folder[name] = os.path.normpath(fields[3])
                self.links[name] = []
                self.passes[name] = []
            elif fields[0] == "source":
                sources.append((fields[1], fields[2]))
            elif fields[0] in ("link", "headers", "passes"):
                item = link_target(fields[2])
                if item:
                    (self.passes if fields[0] == "passes" else self.links)[fields[1]].append(item)
        # An interface library links nothing itself: what it passes on is what its headers use.
        for name, kind in self.kind.items():
            if kind == "INTERFACE_LIBRARY":
                self.links[name] = list(self.passes[name])
        for name, source in sources:
            if "$<" not in source:
                path = os.path.normpath(os.path.join(self.folder[name], source))
                self.owners.setdefault(path, set()).add(name)
        self.targets_in = {}
        for name, folder in self.folder.items():
            self.targets_in.setdefault(folder, set()).add(name)
        self.module_roots = [os.path.join(root, module) for module in self.modules]
        self._visible = {}
        self._reach = {}

    def module_of(self, path):
        for position, folder in enumerate(self.module_roots):
            if path.startswith(folder + os.sep):
                return position
        return None

    def owners_of(self, path):
        """The targets a file is compiled in; a header belongs to the targets of its source, and a
        header without one to every target of the deepest folder of targets that holds it."""
        owners = self.owners.get(path) or self.owners.get(os.path.splitext(path)[0] + ".cpp")
        if owners:
            return owners
        folder = os.path.dirname(path)
        while folder.startswith(self.root) and folder not in self.targets_in:
            folder = os.path.dirname(folder)
        return self.targets_in.get(folder, set())

    def visible(self, name):
        """A linked target and what it passes on to those who link it."""
        if name not in self._visible:
            self._visible[name] = {name}  # a cycle of links ends here
            self._visible[name] = {name}.union(*(self.visible(item) for item in self.passes.get(name, [])))
        return self._visible[name]

    def reach(self, owners):
        """The targets whose headers the targets that compile a file may include."""
        key = frozenset(owners)
        if key not in self._reach:
            self._reach[key] = set(owners).union(
                *(self.visible(item) for owner in owners for item in self.links.get(owner, [])))
        return self._reach[key]

    def above(self, name, other):
        """Whether the other target is of an area above the library target's own, or of its own
        area and ranked above it."""
        if self.kind.get(name) not in LAYER_TYPES:
            return False
        own, theirs = self.areas.get(self.folder.get(name)), self.areas.get(self.folder.get(other))
        if own and theirs and own == theirs and name in self.rank and other in self.rank:
            return self.rank[other] > self.rank[name]
        return bool(own and theirs and theirs > own)

    def later(self, name, other):
        """How the other target stands above the first: by its area, or within the same one."""
        if self.areas.get(self.folder.get(name)) == self.areas.get(self.folder.get(other)):
            return "a target of its area listed after its own"
        return "an area listed after its own"

    def area_of(self, path):
        """The deepest area folder that holds the file."""
        folder = os.path.dirname(path)
        while folder.startswith(self.root) and folder not in self.areas:
            folder = os.path.dirname(folder)
        return folder if folder in self.areas else None


def resolve(model, files, including, quoted, name):
    """The file of the modules an include names, searched as the compiler searches, if it is one."""
    module = model.module_of(including)
    roots = [os.path.dirname(including)] if quoted else []
    if module is not None:
        below = [root for root in model.module_roots[:module + 1] if root in model.include_roots]
        roots += below[::-1]
    roots.append(model.root)
    for root in roots:
        candidate = os.path.normpath(os.path.join(root, name))
        if candidate in files:
            return candidate
    return None


def include_breaks(model, read):
    breaks = []
    files = sorted(os.path.join(folder, name) for top in model.module_roots
                   for folder, _, names in os.walk(top)
                   for name in names if os.path.splitext(name)[1] in SOURCE_SUFFIXES)
    known = set(files)
    for path in files:
        owners = model.owners_of(path)
        if not owners:
            continue
        with open(path, encoding="utf-8", errors="replace") as file:
            text = file.read().splitlines()
        read["files"] += 1
        for number, line in enumerate(text, 1):
            match = INCLUDE.match(line)
            included = match and resolve(model, known, path, match.group(1) == '"', match.group(2))
            wanted = model.owners_of(included) if included else set()
            if not wanted:
                continue
            read["includes"] += 1
            where = (f"{os.path.relpath(path, model.root)}:{number}: includes {match.group(2)} of "
                     f"{' or '.join(sorted(wanted))}")
            theirs = model.area_of(included)
            offered = model.offers.get(theirs)
            if any(all(model.above(owner, other) for other in wanted) for owner in owners):
                breaks.append(f"{where}, {model.later(sorted(owners)[0], sorted(wanted)[0])}")
            elif not wanted & model.reach(owners):
                breaks.append(f"{where}, which {' or '.join(sorted(owners))} does not link")
            elif offered is not None and model.area_of(path) != theirs and included not in offered:
                breaks.append(f"{where}, a header its area keeps to itself")
    return breaks


def order_breaks(model):
    return [f"{name} links {item}, {model.later(name, item)}"
            for name in sorted(model.kind) for item in model.links[name] if model.above(name, item)]


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    with open(argv[2], encoding="utf-8") as file:
        model = Model(os.path.abspath(argv[1]), file)
    read = {"files": 0, "includes": 0}
    breaks = order_breaks(model) + include_breaks(model, read)
    for line in breaks:
        print(line)
    if breaks:
        print(f"{len(breaks)} breaks of the areas' layers")
        return 1
    print(f"The areas keep their layers: {read['includes']} includes of their headers in {read['files']} files")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
