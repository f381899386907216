#!/usr/bin/env python3
"""Fails when product code includes a folder its target does not depend on.

What a folder may include follows from the CMakeLists.txt files: each target
(a vorn_library, a library or the program) sees its own folder and the folders
of the targets it links, transitively. A subfolder with a target of its own is
a folder of its own. Anything else of the repository is refused, so a new
folder needs no rule here, only its declared dependencies.

Tests are not product code and are not checked: a test binary includes what
it links and the shared test support.
"""
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".cpp", ".hpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
CALL = re.compile(r"\b(\w+)\s*\(([^()]*)\)")
COMMENT = re.compile(r"#[^\n]*")
LINK_SCOPES = {"PUBLIC", "PRIVATE", "INTERFACE"}


def product_folders(root):
    """Every folder outside tests/ that holds a CMakeLists.txt, root excluded."""
    for folder, dirs, files in os.walk(root):
        rel = os.path.relpath(folder, root).replace(os.sep, "/")
        # Hidden folders, the tests and build trees hold no product code.
        dirs[:] = sorted(
            d
            for d in dirs
            if not d.startswith(".")
            and not (rel == "." and d == "tests")
            and not os.path.exists(os.path.join(folder, d, "CMakeCache.txt"))
        )
        if rel != "." and "CMakeLists.txt" in files:
            yield rel


def declared_targets(root, folder):
    """(target, dependencies) for each target the folder's CMakeLists.txt names."""
    with open(os.path.join(root, folder, "CMakeLists.txt"), encoding="utf-8") as f:
        text = COMMENT.sub("", f.read())
    targets = {}
    for call in CALL.finditer(text):
        command, args = call.group(1), call.group(2).split()
        if not args:
            continue
        if command == "vorn_library":
            deps = args[args.index("DEPS") + 1 :] if "DEPS" in args else []
            targets.setdefault(args[0], []).extend(deps)
        elif command in ("add_library", "add_executable"):
            targets.setdefault(args[0], [])
        elif command == "target_link_libraries":
            deps = [a for a in args[1:] if a not in LINK_SCOPES]
            targets.setdefault(args[0], []).extend(deps)
    return targets


def layering(root):
    """Folder of each target, and the folders each target folder may include."""
    folder_of = {}
    deps_of = {}
    for folder in product_folders(root):
        for target, deps in declared_targets(root, folder).items():
            folder_of[target] = folder
            deps_of.setdefault(target, []).extend(deps)
    allowed = {}
    for target, folder in folder_of.items():
        seen, pending = set(), [target]
        while pending:
            t = pending.pop()
            if t in seen or t not in folder_of:
                continue  # outside libraries (OpenSSL::SSL, Qt6::Widgets) have no folder
            seen.add(t)
            pending.extend(deps_of.get(t, []))
        allowed.setdefault(folder, set()).update(folder_of[t] for t in seen)
    return allowed


def owner(path, folders):
    """The deepest target folder holding path, or None."""
    best = None
    for folder in folders:
        if path.startswith(folder + "/") and (best is None or len(folder) > len(best)):
            best = folder
    return best


def resolve(root, source_folder, target):
    """The include as a path from the root; None when it names no repository file."""
    top = target.split("/", 1)[0]
    if "/" in target and top not in (".", "..") and os.path.isdir(os.path.join(root, top)):
        return target
    local = os.path.normpath(os.path.join(source_folder, target)).replace(os.sep, "/")
    if local.startswith("../"):
        return None
    if top in (".", "..") or os.path.exists(os.path.join(root, local)):
        return local
    return None


def violations(root):
    allowed = layering(root)
    found = []
    for folder in sorted(allowed):
        for current, dirs, files in os.walk(os.path.join(root, folder)):
            rel_current = os.path.relpath(current, root).replace(os.sep, "/")
            if owner(rel_current + "/", allowed) != folder:
                dirs[:] = []  # a subfolder with a target of its own
                continue
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                rel = f"{rel_current}/{name}"
                with open(os.path.join(current, name), encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        path = resolve(root, rel_current, m.group(1))
                        if path is None:
                            continue
                        seen_folder = owner(path, allowed)
                        if seen_folder not in allowed[folder]:
                            where = f"{seen_folder}/" if seen_folder else "no library"
                            found.append(
                                f"{rel}:{number}: includes {m.group(1)} "
                                f"({where} is not among the dependencies of {folder}/)"
                            )
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    bad = violations(os.path.abspath(root))
    for line in bad:
        print(line)
    if bad:
        print(f"layering check: {len(bad)} forbidden include(s)")
        return 1
    print("layering check: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
