#!/usr/bin/env python3
"""Fails when a colour, a text size or a style sheet is written outside the theme.

The look of the program lives in app/ui_base/theme.h (colours, sizes, type) and app/ui/theme.cpp (the style sheet). Every
other file of the program (app/, host/, engine/) names what it uses from
there, so a colour or a size changes in one place. This check reads the
sources and reports, with file and line:

  - a colour literal: "#" followed by 3, 6 or 8 hex digits inside a string,
    QColor(...) or QColor{...} built from numbers, rgb()/rgba() texts, or one
    of Qt's named global colours (Qt::white, Qt::black, ...);
  - a font size written as a number: Fonts::font(14...), setPixelSize(14),
    setPointSize(14), setPointSizeF(14.0);
  - any call of setStyleSheet.

Usage: check_theme.py [repository root]   (exit status 1 on findings)
"""

import pathlib
import re
import sys

THEME_FILES = {"app/ui_base/theme.h", "app/ui_base/theme.cpp", "app/ui/theme.cpp"}
SCANNED = ("app", "host", "engine")
SUFFIXES = {".h", ".cpp"}

STRING = re.compile(r'"(?:[^"\\\n]|\\.)*"')
HEX_IN_STRING = re.compile(r"#(?:[0-9A-Fa-f]{8}|[0-9A-Fa-f]{6}|[0-9A-Fa-f]{3})\b")
RGB_IN_STRING = re.compile(r"\brgba?\s*\(")
QCOLOR_NUMBERS = re.compile(r"\bQColor(?:\s+\w+)?\s*[({]\s*(?:0x[0-9A-Fa-f]+|\d)")
QCOLOR_NAMED = re.compile(r"\bQColor\s*\(\s*(?:QStringLiteral\s*\(\s*)?\"")
QT_GLOBAL_COLOUR = re.compile(
    r"\bQt::(?:white|black|red|darkRed|green|darkGreen|blue|darkBlue|cyan|darkCyan|magenta|"
    r"darkMagenta|yellow|darkYellow|gray|darkGray|lightGray|color0|color1)\b")
FONT_SIZE = re.compile(r"(?:\bFonts::font|\bsetPixelSize|\bsetPointSizeF?)\s*\(\s*\d")
STYLE_SHEET = re.compile(r"\bsetStyleSheet\s*\(")

RULES = [
    (QCOLOR_NUMBERS, "colour literal"),
    (QCOLOR_NAMED, "colour literal"),
    (QT_GLOBAL_COLOUR, "colour literal"),
    (FONT_SIZE, "text size literal"),
    (STYLE_SHEET, "style sheet outside the theme"),
]


def strip_comments(text):
    """Blanks out comments, keeping strings and line numbers."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c == '"' or c == "'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        elif text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("".join("\n" if ch == "\n" else " " for ch in text[i:j]))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def findings_in(path, rel):
    text = strip_comments(path.read_text(encoding="utf-8", errors="replace"))
    found = []
    for number, line in enumerate(text.splitlines(), 1):
        if line.lstrip().startswith("#"):
            continue  # preprocessor lines
        reasons = [what for pattern, what in RULES if pattern.search(line)]
        if any(HEX_IN_STRING.search(lit) or RGB_IN_STRING.search(lit) for lit in STRING.findall(line)):
            reasons.append("colour literal")
        # One finding per line, naming every kind found on it.
        if reasons:
            found.append(f"{rel}:{number}: {', '.join(dict.fromkeys(reasons))}: {line.strip()}")
    return found


def check(root):
    root = pathlib.Path(root)
    findings = []
    for top in SCANNED:
        base = root / top
        if not base.is_dir():
            continue
        for path in sorted(base.rglob("*")):
            if path.suffix not in SUFFIXES or not path.is_file():
                continue
            rel = path.relative_to(root).as_posix()
            if rel in THEME_FILES:
                continue
            findings.extend(findings_in(path, rel))
    return findings


def main(argv):
    root = argv[1] if len(argv) > 1 else pathlib.Path(__file__).resolve().parent.parent
    findings = check(root)
    for f in findings:
        print(f)
    if findings:
        print(f"{len(findings)} look literal(s) outside the theme files: name them in the theme.")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
