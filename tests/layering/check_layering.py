#!/usr/bin/env python3
"""Holds the source tree to its layering table (cmake/Layering.txt).

  check_layering.py SOURCE_DIR LINK_TABLE

Every include in an area's files must name a file from the source root (or
a header configure writes) in an area it may use; every target in LINK_TABLE
(written at configure time by tests/layering/CMakeLists.txt: name, folder of
its CMakeLists.txt, direct link items) may link only targets of such areas.
Prints one line per breach and exits 1 if there is any.
"""
import os
import re
import sys

TABLE = "cmake/Layering.txt"
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


class Table:
    def __init__(self, path):
        self.uses = {}       # area -> set of areas it may use
        self.line = {}       # area -> line of the table that says so
        self.any = set()     # headers and targets every area may use
        self.placed = {}     # target -> area, where not its folder's
        self.outside = set()
        with open(path, encoding="utf-8") as f:
            for number, text in enumerate(f, 1):
                words = text.split("#", 1)[0].split()
                if not words:
                    continue
                key, rest = words[0], words[1:]
                if key == "any":
                    self.any.update(rest)
                elif key == "target":
                    if len(rest) != 2:
                        sys.exit(f"{TABLE}:{number}: expected: target <name> <area>")
                    self.placed[rest[0]] = rest[1]
                elif key == "outside":
                    self.outside.update(rest)
                else:
                    self.uses[key] = set(rest)
                    self.line[key] = number
        for area, used in self.uses.items():
            for other in used:
                if other not in self.uses and other not in self.outside:
                    sys.exit(f"{TABLE}:{self.line[area]}: {area} uses {other}, which is no area")
        for target, area in self.placed.items():
            if area not in self.uses:
                sys.exit(f"{TABLE}: target {target} is placed in {area}, which is no area")

    def area_of(self, path):
        """The longest area (or outside folder) the path lies in, or None."""
        best = None
        for area in list(self.uses) + list(self.outside):
            if (path == area or path.startswith(area + "/")) and (best is None or len(area) > len(best)):
                best = area
        return best

    def breach(self, user, used):
        """Why area user may not use area used, or None if it may."""
        if used == user or used in self.uses[user]:
            return None
        allowed = " ".join(sorted(self.uses[user])) or "nothing"
        return f"{user} may not use {used} ({TABLE}:{self.line[user]}: {user} uses {allowed})"


def check_includes(root, table):
    errors = []
    tops = sorted({area.split("/")[0] for area in table.uses})
    for top in tops:
        for folder, subfolders, files in os.walk(os.path.join(root, top)):
            subfolders.sort()
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.relpath(os.path.join(folder, name), root)
                user = table.area_of(path)
                if user not in table.uses:
                    continue
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                    for number, text in enumerate(f, 1):
                        m = INCLUDE.match(text)
                        if not m:
                            continue
                        quoted, header = m.group(1) == '"', m.group(2)
                        where = f"{path}:{number}: #include " + (f'"{header}"' if quoted else f"<{header}>")
                        if header in table.any:
                            continue
                        exists = not os.path.isabs(header) and os.path.normpath(header) == header \
                            and os.path.isfile(os.path.join(root, header))
                        if not exists:
                            # A system header in angle brackets is none of ours.
                            if quoted:
                                errors.append(f"{where}: names no file from the source root")
                            continue
                        used = table.area_of(header)
                        why = table.breach(user, used) if used else f"{header} lies in no area of {TABLE}"
                        if why:
                            errors.append(f"{where}: {why}")
    return errors


def unwrap(item):
    """The item without the wrapper a PRIVATE link of a static library gets."""
    m = re.fullmatch(r"\$<LINK_ONLY:([^<>$]+)>", item)
    return m.group(1) if m else item


def check_links(root, table, link_table):
    errors = []
    targets = {}
    with open(link_table, encoding="utf-8") as f:
        for text in f:
            name, folder, items = (text.rstrip("\n").split("\t") + ["", ""])[:3]
            targets[name] = (os.path.relpath(folder, root), [i for i in items.split(";") if i])

    def area_of(name):
        if name in table.placed:
            return table.placed[name]
        folder = targets[name][0]
        return None if folder == "." else table.area_of(folder)

    for name, (folder, items) in sorted(targets.items()):
        if name in table.any:
            continue
        user = area_of(name)
        made = f"{folder}/CMakeLists.txt: target {name}"
        if user is None:
            errors.append(f"{made}: {folder} lies in no area of {TABLE}")
            continue
        if user in table.outside:
            continue
        seen = set()
        for item in items:
            # target_link_libraries from another folder marks the items it adds.
            if item.startswith("::@"):
                continue
            used_name = unwrap(item)
            if used_name in seen:
                continue
            seen.add(used_name)
            if "$<" in used_name:
                errors.append(f"{made}: links {item}, which this check cannot read")
                continue
            if used_name not in targets or used_name in table.any:
                continue  # not made here: a library of the system
            used = area_of(used_name)
            why = table.breach(user, used) if used else f"{used_name} lies in no area of {TABLE}"
            if why:
                errors.append(f"{made} links {used_name} ({used}): {why}")
    return errors


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    root, link_table = sys.argv[1], sys.argv[2]
    table = Table(os.path.join(root, TABLE))
    errors = check_includes(root, table) + check_links(root, table, link_table)
    for line in errors:
        print(line)
    if errors:
        print(f"the layering of {TABLE} is broken in {len(errors)} place(s) above")
        return 1
    print(f"layering holds: {TABLE}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
