#!/usr/bin/python3
"""scripts/include-cycles on small trees: it passes a tree without a circle and fails, naming
the circle, on one between units (a .cpp with its .h) or between folders, however the include
is written (beside the file, from the root, by a room's bare header name).

    IncludeCyclesTest.py SCRIPT
"""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = sys.argv.pop(1) if len(sys.argv) > 1 else "scripts/include-cycles"

# name: (files as path -> includes, exit status, text the output must hold)
CASES = {
    "no circle": ({"a/X.cpp": ["X.h", "a/Y.h"], "a/X.h": [], "a/Y.h": [],
                   "b/Z.cpp": ["a/X.h", "<vector>"]},
                  0, "units: 3 nodes, 2 arrows, 0 circles"),
    "units beside each other": ({"a/X.cpp": ["X.h", "Y.h"], "a/X.h": [],
                                 "a/Y.cpp": ["Y.h", "X.h"], "a/Y.h": []},
                                1, "circle: a/X -> a/Y -> a/X"),
    "units through a header": ({"a/X.cpp": ["X.h"], "a/X.h": ["a/Y.h"],
                                "a/Y.cpp": ["Y.h", "a/X.h"], "a/Y.h": []},
                               1, "circle: a/X -> a/Y -> a/X"),
    "folders only": ({"a/A.cpp": ["a/A.h", "b/B.h"], "a/A.h": [], "a/C.h": [],
                      "b/B.cpp": ["b/B.h", "a/C.h"], "b/B.h": []},
                     1, "b -> a: b/B.cpp -> a/C.h"),
    "a room's bare header name": ({"c/Z.cpp": ["Z.h", "W.h"], "c/Z.h": [],
                                   "d/W.cpp": ["W.h", "c/Z.h"], "d/W.h": []},
                                  1, "circle: c -> d -> c"),
}


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for path, includes in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as source:
                for name in includes:
                    quoted = name if name.startswith("<") else f'"{name}"'
                    source.write(f"#include {quoted}\n")
        result = subprocess.run([sys.executable, SCRIPT, "--root", root],
                                capture_output=True, text=True)
        return result.returncode, result.stdout + result.stderr


class IncludeCyclesTest(unittest.TestCase):
    def test_cases(self):
        for name, (files, status, text) in CASES.items():
            with self.subTest(name):
                code, output = run(files)
                self.assertEqual(code, status, output)
                self.assertIn(text, output)


if __name__ == "__main__":
    unittest.main()
