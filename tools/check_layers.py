#!/usr/bin/env python3
"""Fails when a file of the application library includes a folder it may not use.

The folders of app/ are added in app/CMakeLists.txt from the bottom floor up,
and each folder's CMakeLists.txt names the folders it builds on:

    orbay_app_folder(users DEPENDS core platform store i18n ui LIBS ...)

The rules, read from those same lists:
  - a folder may depend only on folders added before it, so nothing depends
    on a folder above it and the dependencies cannot run in a circle;
  - the shared floors (core, platform, store, i18n, ui_base, ui) depend only
    on shared floors; only the start-up folder may depend on every folder, and
    none may depend on it;
  - a subsystem is its rules (app/<name>) and its pages (app/<name>_pages):
    a rules folder depends only on rules folders and the widget-free floors
    (core, platform, store, i18n, ui_base), never on the widget kit or a
    pages folder; a pages folder never depends on another pages folder (a
    page reaches another subsystem's pages by route or flow);
  - a file includes project headers as <app/...>, <engine/...> or <host/...>,
    and only from its own folder or one it depends on, directly or not;
  - the widget-free floors and every rules folder include no Qt Widgets
    header;
  - the engine is two libraries: the plug-in registry (engine/ less
    engine.h/.cpp, no Qt Widgets) and the window engine over it. The
    widget-free floors and the rules folders link the registry alone: they
    neither include <engine/engine.h> nor list orbay_engine.

Usage: check_layers.py [ROOT]   (ROOT defaults to the repository of this file)
"""
import os
import re
import sys

SHARED = ["core", "platform", "store", "i18n", "ui_base", "ui"]
WIDGET_FREE = ["core", "platform", "store", "i18n", "ui_base"]
WIDGET_KIT = "ui"
TOP = "startup"
PAGES_SUFFIX = "_pages"


def is_pages(folder):
    return folder.endswith(PAGES_SUFFIX)


def is_rules(folder):
    return folder not in SHARED and folder != TOP and not is_pages(folder)
WINDOW_ENGINE = "engine/engine.h"
WINDOW_ENGINE_LIB = "orbay_engine"
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
WIDGET_HEADERS = {
    "QWidget", "QApplication", "QLabel", "QPushButton", "QDialog", "QLayout", "QVBoxLayout",
    "QHBoxLayout", "QGridLayout", "QStackedLayout", "QLineEdit", "QAbstractButton", "QScrollArea",
    "QComboBox", "QMessageBox", "QStyle", "QFrame", "QToolButton", "QMainWindow", "QtWidgets",
}


def widget_headers():
    names = set(WIDGET_HEADERS)
    for base in ("/usr/include/x86_64-linux-gnu/qt6/QtWidgets", "/usr/include/qt6/QtWidgets"):
        if os.path.isdir(base):
            names.update(f for f in os.listdir(base) if not f.endswith(".h"))
    return names


def folder_order(root):
    text = open(os.path.join(root, "app", "CMakeLists.txt"), encoding="utf-8").read()
    return re.findall(r"^\s*add_subdirectory\((\w+)\)", text, re.M)


def folder_call(root, folder):
    path = os.path.join(root, "app", folder, "CMakeLists.txt")
    text = open(path, encoding="utf-8").read()
    return re.search(r"orbay_app_folder\(\s*(\w+)(.*?)\)", text, re.S)


def declared_libs(root, folder):
    m = folder_call(root, folder)
    return re.sub(r"#.*", "", m.group(2)).split() if m else []


def declared_depends(root, folder):
    m = folder_call(root, folder)
    if not m or m.group(1) != folder:
        return None
    body = re.sub(r"#.*", "", m.group(2))
    dm = re.search(r"\bDEPENDS\b(.*?)(?:\b(?:LIBS|PRIVATE_LIBS|PCH|PCH_FROM|UNITY_SKIP)\b|$)", body, re.S)
    return dm.group(1).split() if dm else []


def check(root):
    problems = []
    order = folder_order(root)
    depends = {}
    for i, folder in enumerate(order):
        deps = declared_depends(root, folder)
        if deps is None:
            problems.append(f"app/{folder}/CMakeLists.txt: no orbay_app_folder({folder} ...)")
            deps = []
        depends[folder] = deps
        for dep in deps:
            if dep not in order[:i]:
                problems.append(f"app/{folder}: depends on '{dep}', which is not a folder added before it")
            elif dep == TOP:
                problems.append(f"app/{folder}: nothing may depend on the start-up folder")
            elif folder in SHARED and dep not in SHARED:
                problems.append(f"app/{folder}: a shared floor may not depend on the subsystem '{dep}'")
            elif is_rules(folder) and (dep == WIDGET_KIT or is_pages(dep)):
                problems.append(f"app/{folder}: rules may not depend on '{dep}', which holds widgets")
            elif is_pages(folder) and is_pages(dep):
                problems.append(f"app/{folder}: pages may not depend on the pages '{dep}'; open them by route")
        if (folder in WIDGET_FREE or is_rules(folder)) and WINDOW_ENGINE_LIB in declared_libs(root, folder):
            problems.append(f"app/{folder}: holds no widgets: links orbay_plugin_registry, not {WINDOW_ENGINE_LIB}")
    for folder in sorted(os.listdir(os.path.join(root, "app"))):
        if os.path.isdir(os.path.join(root, "app", folder)) and folder not in order:
            problems.append(f"app/{folder}: not added in app/CMakeLists.txt")

    reach = {}
    for folder in order:
        seen = {folder}
        todo = list(depends.get(folder, []))
        while todo:
            d = todo.pop()
            if d not in seen:
                seen.add(d)
                todo.extend(depends.get(d, []))
        reach[folder] = seen

    widgets = widget_headers()
    for folder in order:
        base = os.path.join(root, "app", folder)
        for dirpath, _, files in os.walk(base):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, root)
                text = open(path, encoding="utf-8").read()
                for m in INCLUDE.finditer(text):
                    quote, target = m.group(1), m.group(2)
                    line = text.count("\n", 0, m.start()) + 1
                    where = f"{rel}:{line}"
                    if quote == '"':
                        if not target.endswith(".moc"):
                            problems.append(f"{where}: include \"{target}\" spelled with quotes; use <app/...>")
                        continue
                    parts = target.split("/")
                    if parts[0] == "app" and len(parts) >= 3:
                        if parts[1] not in reach[folder]:
                            problems.append(f"{where}: app/{folder} may not include {target}")
                    elif parts[0] in ("host", "tests"):
                        problems.append(f"{where}: the application library may not include {target}")
                    elif folder in WIDGET_FREE or is_rules(folder):
                        if is_widget_header(target, widgets) or target == WINDOW_ENGINE:
                            problems.append(f"{where}: app/{folder} holds no widgets: no {target}")
    problems.extend(registry_problems(root, widgets))
    return problems


def is_widget_header(target, widgets):
    parts = target.split("/")
    return parts[0] == "QtWidgets" or (len(parts) == 1 and target in widgets)


def registry_problems(root, widgets):
    """The plug-in registry library (engine/ less the window engine) stays
    free of widgets, so what links it alone loads no widget toolkit."""
    problems = []
    base = os.path.join(root, "engine")
    if not os.path.isdir(base):
        return problems
    for name in sorted(os.listdir(base)):
        if not name.endswith((".h", ".cpp")) or os.path.splitext(name)[0] == "engine":
            continue
        text = open(os.path.join(base, name), encoding="utf-8").read()
        for m in INCLUDE.finditer(text):
            target = m.group(2)
            if is_widget_header(target, widgets) or target == WINDOW_ENGINE:
                line = text.count("\n", 0, m.start()) + 1
                problems.append(f"engine/{name}:{line}: the plug-in registry holds no widgets: no {target}")
    return problems


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    problems = check(root)
    for p in problems:
        print(p)
    if problems:
        print(f"layers: {len(problems)} include(s) or dependencies in the wrong direction")
        return 1
    print("layers: every include and dependency points downward")
    return 0


if __name__ == "__main__":
    sys.exit(main())
