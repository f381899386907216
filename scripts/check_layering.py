#!/usr/bin/env python3
"""Fails when product code includes a folder its layer may not see.

Each rule: (folder whose files are checked, include prefixes it may not use,
folders exempt from the rule). A new folder adds its own row.
"""
import os
import re
import sys

RULES = [
    ("platform/", ["framework/", "tables/", "nfse/", "report/", "app/"], []),
    ("platform/base/", ["platform/dataset/", "platform/report/"], []),
    ("platform/dataset/", ["platform/report/"], []),
    ("framework/", ["nfse/", "report/", "app/"], []),
    ("tables/", ["nfse/", "report/", "app/"], []),
    ("nfse/", ["report/"], []),
    ("nfse/model/", ["nfse/writers/", "nfse/readers/", "nfse/services/", "report/", "app/"], []),
    ("nfse/writers/", ["nfse/readers/", "nfse/services/", "report/", "app/"], []),
    ("nfse/readers/", ["nfse/writers/", "nfse/services/", "report/", "app/"], []),
    ("nfse/services/", ["report/", "app/"], []),
    ("report/", ["app/"], []),
    ("app/", ["app/windows/"], ["app/windows/", "app/program/"]),
]

SOURCE_DIRS = ["platform", "framework", "tables", "nfse", "report", "app"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def violations(root):
    found = []
    for top in SOURCE_DIRS:
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp", ".hpp", ".cc")):
                    continue
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = m.group(1)
                        for layer, forbidden, exempt in RULES:
                            if not rel.startswith(layer) or any(rel.startswith(e) for e in exempt):
                                continue
                            for prefix in forbidden:
                                if target.startswith(prefix):
                                    found.append(f"{rel}:{number}: includes {target} ({layer} may not include {prefix})")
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
