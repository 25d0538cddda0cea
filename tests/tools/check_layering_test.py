"""The layering check fails on an upward include and on an upward DEPS."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "tools", "check-layering")

README = """# x

Layers, top to bottom.

```
installer/high
installer/low
```
"""


def make_tree(root, high_deps, low_deps, high_include, low_include):
    files = {
        "README.md": README,
        "installer/high/CMakeLists.txt": f"zr_module(zr_high DEPS {high_deps})\n",
        "installer/low/CMakeLists.txt": f"zr_module(zr_low DEPS {low_deps})\n",
        "installer/high/a.cpp": f'#include "{high_include}"\n',
        "installer/low/b.h": f'#pragma once\n#include "{low_include}"\n',
    }
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


def run(root):
    return subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)


class CheckLayering(unittest.TestCase):
    def test_cases(self):
        cases = [
            # high_deps, low_deps, high include, low include, passes, text expected
            ("zr_low", "fmt::fmt", "installer/low/b.h", "installer/low/other.h", True, "no include outside DEPS"),
            ("zr_low", "fmt::fmt", "installer/low/b.h", "installer/high/a.h", False, "does not name in DEPS"),
            ("zr_low", "zr_high", "installer/low/b.h", "installer/high/a.h", False, "not below"),
            ("fmt::fmt", "", "installer/low/b.h", "installer/low/x.h", False, "does not name in DEPS"),
        ]
        for high_deps, low_deps, hi, lo, passes, text in cases:
            with self.subTest(low_deps=low_deps, low_include=lo), tempfile.TemporaryDirectory() as root:
                make_tree(root, high_deps, low_deps, hi, lo)
                result = run(root)
                self.assertEqual(result.returncode == 0, passes, result.stdout)
                self.assertIn(text, result.stdout)

    def test_module_missing_from_readme_fails(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, "zr_low", "", "installer/low/b.h", "installer/low/x.h")
            os.makedirs(os.path.join(root, "installer/extra"))
            with open(os.path.join(root, "installer/extra/CMakeLists.txt"), "w") as f:
                f.write("zr_module(zr_extra DEPS zr_low)\n")
            result = run(root)
            self.assertEqual(result.returncode, 1)
            self.assertIn("not named in the README", result.stdout)

    def test_tests_are_held_to_the_layers(self):
        cases = [
            # low's TEST_DEPS, include of tests/low/x_test.cpp, passes, text expected
            ("", "installer/low/b.h", True, "no include outside DEPS"),
            ("", "tests/support/test_support.h", True, "no include outside DEPS"),
            ("", "installer/high/a.h", False, "does not name in DEPS or TEST_DEPS"),
            ("", "tests/high/helper.h", False, "does not name in DEPS or TEST_DEPS"),
            ("zr_high", "installer/high/a.h", False, "(TEST_DEPS), which is not below"),
        ]
        for test_deps, include, passes, text in cases:
            with self.subTest(test_deps=test_deps, include=include), tempfile.TemporaryDirectory() as root:
                make_tree(root, "zr_low", "", "installer/low/b.h", "installer/low/x.h")
                if test_deps:
                    with open(os.path.join(root, "installer/low/CMakeLists.txt"), "w") as f:
                        f.write(f"zr_module(zr_low TEST_DEPS {test_deps})\n")
                os.makedirs(os.path.join(root, "tests/low"))
                with open(os.path.join(root, "tests/low/x_test.cpp"), "w") as f:
                    f.write(f'#include "{include}"\n')
                result = run(root)
                self.assertEqual(result.returncode == 0, passes, result.stdout)
                self.assertIn(text, result.stdout)


if __name__ == "__main__":
    unittest.main()
