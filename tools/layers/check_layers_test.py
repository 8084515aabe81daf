#!/usr/bin/env python3
"""The include check on small trees: it must fail on a wrong-way include and name the line; and
the product's own table keeps the separations its folders promise."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_layers.py")

TABLE = """
abi:
app/core: Qt:Core
app/ffi: app/core abi
app/features/*: app/ffi
app/features/workspace: app/features/presets
"""


class CheckLayersTest(unittest.TestCase):
    def run_checker(self, files, table=TABLE):
        with tempfile.TemporaryDirectory() as root:
            for name, text in files.items():
                path = os.path.join(root, name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as out:
                    out.write(text)
            qt = os.path.join(root, "qt")
            for module, header in (("QtCore", "QString"), ("QtWidgets", "QWidget")):
                os.makedirs(os.path.join(qt, module))
                open(os.path.join(qt, module, header), "w").close()
            with open(os.path.join(root, "layers.txt"), "w", encoding="utf-8") as out:
                out.write(table)
            done = subprocess.run(
                [sys.executable, CHECKER, "--root", root, "--table",
                 os.path.join(root, "layers.txt"), "--qt-headers", qt],
                capture_output=True, text=True, check=False)
            return done.returncode, done.stdout

    def test_allowed_includes_pass(self):
        code, out = self.run_checker({
            "abi/types.h": "",
            "app/core/errors.h": "#include <QString>\n#include <vector>\n",
            "app/ffi/wrapper.h": '#include "core/errors.h"\n#include "abi/types.h"\n',
            "app/features/presets/editor.h": '#include "ffi/wrapper.h"\n',
            "app/features/workspace/page.h": '#include "features/presets/editor.h"\n',
        })
        self.assertEqual((code, out), (0, ""))

    def test_each_wrong_way_include_is_named_by_its_line(self):
        code, out = self.run_checker({
            "abi/types.h": "",
            "app/core/errors.h": '// one\n#include "ffi/wrapper.h"\n#include <QWidget>\n',
            "app/ffi/wrapper.h": "",
            "app/features/presets/editor.h": '#include "features/workspace/page.h"\n',
            "app/features/workspace/page.h": "",
        })
        self.assertEqual(code, 1)
        self.assertEqual(out.splitlines(), [
            'app/core/errors.h:2: #include "ffi/wrapper.h": app/core may not include from app/ffi',
            "app/core/errors.h:3: #include <QWidget>: app/core may not include from Qt:Widgets",
            'app/features/presets/editor.h:1: #include "features/workspace/page.h": '
            "app/features/presets may not include from app/features/workspace",
        ])

    def test_a_folder_without_a_line_and_a_missing_header_are_reported(self):
        code, out = self.run_checker({
            "app/widgets/button.h": "",
            "app/core/errors.h": '#include "nowhere/missing.h"\n',
        })
        self.assertEqual(code, 1)
        self.assertIn('app/core/errors.h:1: #include "nowhere/missing.h": no such file', out)
        self.assertIn("app/widgets/button.h: its folder has no line in the layer table", out)

    def test_a_table_naming_an_unknown_folder_is_refused(self):
        code, _ = self.run_checker({"app/core/errors.h": ""}, table="app/core: app/nowhere\n")
        self.assertEqual(code, 2)

    def products_table(self):
        sys.path.insert(0, os.path.dirname(CHECKER))
        import check_layers

        table = check_layers.read_table(os.path.join(os.path.dirname(CHECKER), "layers.txt"))
        return lambda folder: check_layers.allowed_for(folder, table)

    def test_the_products_table_keeps_the_stream_and_delivery_from_the_rendering(self):
        allowed = self.products_table()
        self.assertIn("engine/output/stream", allowed("engine/output/delivery"))
        for folder in ("engine/output/delivery", "engine/output/stream"):
            self.assertNotIn("engine/output/render", allowed(folder), folder)

    def test_the_products_table_keeps_the_ui_kit_on_core_and_qt(self):
        allowed = self.products_table()("app/widgets")
        folders = {name for name in allowed if not name.startswith("Qt:")}
        self.assertEqual(folders, {"app/widgets", "app/core"})


if __name__ == "__main__":
    unittest.main()
