#!/usr/bin/env python3
"""The layer check on small trees: each case is one wrong include or dependency."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_layers.py")

FOLDERS = {
    "core": "",
    "store": "core",
    "ui_base": "core store",
    "users": "core store ui_base",
    "dashboard": "core store ui_base users",
    "ui": "core store ui_base",
    "users_pages": "core store ui users",
    "dashboard_pages": "core store ui dashboard",
    "startup": "core store ui users_pages dashboard_pages",
}


def make_tree(root, files, depends=None):
    deps = dict(FOLDERS)
    deps.update(depends or {})
    if depends and set(depends) == set(FOLDERS):
        deps = dict(depends)  # a full list gives its own order
    os.makedirs(os.path.join(root, "app"))
    with open(os.path.join(root, "app", "CMakeLists.txt"), "w") as f:
        f.writelines(f"add_subdirectory({name})\n" for name in deps)
    for name, dep in deps.items():
        os.makedirs(os.path.join(root, "app", name))
        with open(os.path.join(root, "app", name, "CMakeLists.txt"), "w") as f:
            f.write(f"orbay_app_folder({name}" + (f" DEPENDS {dep}" if dep else "") + " LIBS Qt6::Core)\n")
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)


def run(files, depends=None):
    with tempfile.TemporaryDirectory() as root:
        make_tree(root, files, depends)
        out = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
        return out.returncode, out.stdout


class LayerCheck(unittest.TestCase):
    def test_downward_includes_pass(self):
        code, out = run({
            "app/store/models.h": "#include <app/core/number_text.h>\n#include <QString>\n",
            "app/users/pin.cpp": "#include <app/store/models.h>\n#include <app/ui_base/translate.h>\n",
            "app/users_pages/login.cpp": "#include <app/users/pin.h>\n#include <app/ui/text.h>\n#include <QWidget>\n",
            "app/startup/root.cpp": "#include <app/users_pages/login.h>\n#include <app/dashboard_pages/page.h>\n",
            "app/users/devices.cpp": "#include <engine/plugin_registry.h>\n",
            "app/ui/toast.cpp": "#include <engine/engine.h>\n",
            "engine/engine.cpp": "#include <engine/engine.h>\n#include <QWidget>\n",
            "engine/plugins.h": "class QWidget;\n#include <QImage>\n",
        })
        self.assertEqual(code, 0, out)

    def test_each_wrong_direction_fails(self):
        cases = [
            ("a store file includes a users header", {"app/store/models.cpp": "#include <app/users/pin.h>\n"}, None),
            ("the widget kit includes the start-up", {"app/ui/text.cpp": "#include <app/startup/app_main.h>\n"}, None),
            ("two subsystems include each other", {"app/users/login.cpp": "#include <app/dashboard/page.h>\n"}, None),
            ("rules include a widget", {"app/users/pin.cpp": "#include <QLabel>\n"}, None),
            ("rules include the widget kit", {"app/users/pin.cpp": "#include <app/ui/text.h>\n"}, None),
            ("rules include their pages", {"app/users/pin.cpp": "#include <app/users_pages/login.h>\n"}, None),

            ("rules include the window engine", {"app/users/pin.cpp": "#include <engine/engine.h>\n"}, None),
            ("the store includes the window engine", {"app/store/models.cpp": "#include <engine/engine.h>\n"}, None),
            ("the plug-in registry includes a widget", {"engine/plugins.h": "#include <QWidget>\n"}, None),
            ("the plug-in registry includes the window engine",
             {"engine/plugin_registry.cpp": "#include <engine/engine.h>\n"}, None),

            ("a quoted project include", {"app/users/login.cpp": '#include "pin.h"\n'}, None),
            ("the store includes a widget", {"app/store/models.cpp": "#include <QWidget>\n"}, None),
            ("the store includes a widget by module", {"app/store/models.cpp": "#include <QtWidgets/QLabel>\n"}, None),
            ("the library includes the host", {"app/ui/text.cpp": "#include <host/edition.h>\n"}, None),
            ("a shared floor depends on a subsystem", {}, {"ui": "core store users"}),
            ("a folder depends on one added after it", {}, {"users": "core store ui_base dashboard"}),
            ("a folder depends on the start-up", {}, {"dashboard": "core startup"}),
        ]
        for name, files, depends in cases:
            with self.subTest(name):
                code, out = run(files, depends)
                self.assertNotEqual(code, 0, out)
                self.assertIn("wrong direction", out)

    def test_rules_and_pages_keep_apart(self):
        # Each case names the rule it breaks, so a failure for another reason
        # (a folder added later, say) does not pass for it.
        cases = [
            ("rules depend on the widget kit", {"dashboard": "core store ui_base ui"}, "holds widgets"),
            ("rules depend on a pages folder", {"dashboard": "core store ui_base users_pages"}, "holds widgets"),
            ("pages depend on another subsystem's pages",
             {"dashboard_pages": "core store ui dashboard users_pages"}, "open them by route"),
        ]
        order = ["core", "store", "ui_base", "users", "ui", "users_pages", "dashboard", "dashboard_pages", "startup"]
        for name, depends, expected in cases:
            with self.subTest(name):
                deps = {k: dict(FOLDERS, **depends)[k] for k in order}
                with tempfile.TemporaryDirectory() as root:
                    make_tree(root, {}, deps)
                    out = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
                self.assertNotEqual(out.returncode, 0, out.stdout)
                self.assertIn(expected, out.stdout)

    def test_rules_link_the_registry_not_the_window_engine(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, {})
            with open(os.path.join(root, "app", "users", "CMakeLists.txt"), "w") as f:
                f.write("orbay_app_folder(users DEPENDS core store ui_base\n  LIBS Qt6::Core orbay_engine)\n")
            out = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
            self.assertNotEqual(out.returncode, 0, out.stdout)
            self.assertIn("orbay_plugin_registry, not orbay_engine", out.stdout)
            with open(os.path.join(root, "app", "users", "CMakeLists.txt"), "w") as f:
                f.write("orbay_app_folder(users DEPENDS core store ui_base\n  LIBS Qt6::Core orbay_plugin_registry)\n")
            out = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
            self.assertEqual(out.returncode, 0, out.stdout)

    def test_an_include_through_a_declared_dependency_passes(self):
        code, out = run({"app/dashboard_pages/page.cpp": "#include <app/users/pin.h>\n"},
                        {"dashboard_pages": "core store ui dashboard users"})
        self.assertEqual(code, 0, out)

    def test_a_folder_missing_from_the_list_fails(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, {"app/stray/x.cpp": "\n"})
            out = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
            self.assertNotEqual(out.returncode, 0)
            self.assertIn("app/stray", out.stdout)


if __name__ == "__main__":
    unittest.main()
