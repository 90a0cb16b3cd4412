#!/usr/bin/env python3
"""Fails when a text that a screen shows through the translation lookup has no
text in one of the language files.

It lists the texts the program's code hands to the lookup (ui::translate,
ui::tr_, ui::Text, ui::Toast::show, ui::showSnackBar, ui::MessageBar::show,
button labels, dialog titles and contents), as string literals written in the
call (adjacent literals joined), and looks each up in every
assets/localization/*_auto.json file. A text missing from a file would be
shown in English in that language.

Texts that are not sentences (no letter at all, or a single "@name"
placeholder) and texts filled with .arg() before the lookup are skipped. Screens with a texts table of their own (the login)
are checked by their own tests, not here.

Usage: check_texts.py [repository root]   (exit status 1 on findings)
"""

import json
import pathlib
import re
import sys

# Calls whose first string argument is a text key or English text that the
# lookup translates.
CALLS = re.compile(
    r"\b(?:translate|tr_|Text|setText|setLabel|setTitle|setSubtitle|Toast::show|showSnackBar|"
    r"MessageBar::show|PrimaryButton|textAction|DialogBox|setHint|setToolTipKey|makeText|addHeading|"
    r"addText|addField|addLabelled)\s*\(")
LITERAL = re.compile(r'\s*(?:QStringLiteral\s*\(\s*)?((?:"(?:[^"\\\n]|\\.)*"\s*)+)\)?')
ONE = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
SKIP_FILES = {"app/users/login_texts.cpp"}


def literals_after(text, start):
    """The string literals that open the call's argument list at `start`.

    Skips a leading widget or this argument (e.g. showSnackBar(this, "..."))
    by looking at up to the first three arguments.
    """
    found = []
    pos = start
    for _ in range(3):
        m = LITERAL.match(text, pos)
        if m and m.group(1).strip().startswith('"'):
            joined = "".join(ONE.findall(m.group(1)))
            found.append(joined.encode("utf-8").decode("unicode_escape").encode("latin-1").decode("utf-8"))
            return found
        # move past one argument at this nesting level
        depth = 0
        i = pos
        while i < len(text):
            c = text[i]
            if c in "([{":
                depth += 1
            elif c in ")]}":
                if depth == 0:
                    return found
                depth -= 1
            elif c == "," and depth == 0:
                break
            elif c == '"':
                j = i + 1
                while j < len(text) and text[j] != '"':
                    j += 2 if text[j] == "\\" else 1
                i = j
            i += 1
        pos = i + 1
    return found


def is_sentence(s):
    if not re.search(r"[A-Za-z]", s):
        return False
    if re.fullmatch(r"@\w+", s.strip()):
        return False
    if re.search(r"%\d", s):
        return False  # filled with .arg() before the lookup: the filled texts are the keys
    return True


def texts_in(root):
    out = {}
    for path in sorted((root / "app").rglob("*.cpp")):
        rel = path.relative_to(root).as_posix()
        if rel in SKIP_FILES:
            continue
        text = path.read_text(encoding="utf-8")
        for m in CALLS.finditer(text):
            for s in literals_after(text, m.end()):
                if is_sentence(s):
                    line = text.count("\n", 0, m.start()) + 1
                    out.setdefault(s, f"{rel}:{line}")
    return out


def check(root):
    root = pathlib.Path(root)
    loc = root / "assets" / "localization"
    tables = {}
    for f in sorted(loc.glob("*_auto.json")):
        table = json.loads(f.read_text(encoding="utf-8"))
        code = f.name.split("_")[0]
        # The built-in table of the same language is a source of it too.
        builtin = loc / "builtin" / (code + ".json")
        if builtin.is_file():
            table = {**table, **json.loads(builtin.read_text(encoding="utf-8"))}
        # So are the built-in tables by column (app/i18n/translations.cpp):
        # the work-period texts by language code, the payment-method texts
        # by table name.
        for name, column in (("work_period_texts.json", code), ("payment_method_texts.json", None)):
            by_column = loc / "builtin" / name
            if not by_column.is_file():
                continue
            for key, texts in json.loads(by_column.read_text(encoding="utf-8")).items():
                wanted = column or next((c for c in texts if c.split("_")[0] == code), None)
                if wanted in texts:
                    table.setdefault(key, texts[wanted])
        tables[f.name] = table
    findings = []
    for s, where in sorted(texts_in(root).items(), key=lambda kv: kv[1]):
        missing = [name for name, table in tables.items() if s not in table]
        if missing:
            findings.append(f"{where}: {s!r} has no text in {', '.join(missing)}")
    return findings


def main(argv):
    root = argv[1] if len(argv) > 1 else pathlib.Path(__file__).resolve().parent.parent
    findings = check(root)
    for f in findings:
        print(f)
    if findings:
        print(f"{len(findings)} text(s) without a translation in every language file.")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
