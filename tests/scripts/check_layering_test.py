#!/usr/bin/env python3
"""The layering check on a small tree: the clean tree passes; each case adds
one include to it and expects the check to accept or refuse that line."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                     "check_layering.py")

# low <- mid <- top <- top/program; side <- low; tests beside.
CLEAN_TREE = {
    "low/CMakeLists.txt": "vorn_library(fx_low)\n",
    "low/low.h": "#include <vector>\n",
    "mid/CMakeLists.txt": "# the middle layer\nvorn_library(fx_mid DEPS fx_low\n             Ext::Lib)\n",
    "mid/mid.h": '#include "low/low.h"\n#include "ext_lib.h"\n',
    "mid/inner/detail.h": '#include "mid/mid.h"\n',
    "top/CMakeLists.txt": "vorn_library(fx_top DEPS fx_mid)\nadd_subdirectory(program)\n",
    "top/top.cpp": '#include "low/low.h"\n#include "mid/inner/detail.h"\n',
    "top/program/CMakeLists.txt": "add_executable(fx_prog main.cpp)\n"
                                  "target_link_libraries(fx_prog PRIVATE fx_top)\n",
    "top/program/main.cpp": '#include "top/top.h"\n#include "mid/mid.h"\n',
    "side/CMakeLists.txt": "vorn_library(fx_side DEPS fx_low)\n",
    "side/side.cpp": '#include "low/low.h"\n',
    "tests/top/CMakeLists.txt": "vorn_test(test_top DEPS fx_top)\n",
    "tests/top/top_test.cpp": '#include "top/program/main.h"\n#include "tests/support/kit.h"\n',
}


class Case:
    def __init__(self, name, file, include, refused):
        self.name, self.file, self.include, self.refused = name, file, include, refused


CASES = [
    Case("a dependency of a dependency", "top/top.cpp", "low/low.h", False),
    Case("the program sees what it links", "top/program/main.cpp", "low/low.h", False),
    Case("upward", "low/low.h", "mid/mid.h", True),
    Case("sideways", "side/side.cpp", "mid/mid.h", True),
    Case("into the program from its parent folder", "top/top.cpp", "top/program/main.h", True),
    Case("product code into the tests", "mid/mid.h", "tests/support/kit.h", True),
    Case("a relative path upward", "mid/inner/detail.h", "../../top/top.h", True),
]


def write_tree(root, files):
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


def run_check(root):
    return subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)


class CheckLayeringTest(unittest.TestCase):
    def test_clean_tree_passes(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, CLEAN_TREE)
            result = run_check(root)
            self.assertEqual(result.returncode, 0, result.stdout)
            self.assertIn("layering check: ok", result.stdout)

    def test_one_added_include(self):
        for case in CASES:
            with self.subTest(case.name), tempfile.TemporaryDirectory() as root:
                files = dict(CLEAN_TREE)
                files[case.file] = files.get(case.file, "") + f'#include "{case.include}"\n'
                write_tree(root, files)
                result = run_check(root)
                line = files[case.file].count("\n")
                if case.refused:
                    self.assertEqual(result.returncode, 1, result.stdout)
                    self.assertIn(f"{case.file}:{line}: includes {case.include}", result.stdout)
                    self.assertIn("layering check: 1 forbidden include(s)", result.stdout)
                else:
                    self.assertEqual(result.returncode, 0, result.stdout)


if __name__ == "__main__":
    unittest.main()
