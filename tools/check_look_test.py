#!/usr/bin/env python3
"""The theme and text checks on small trees: each case is one literal or one missing text."""
import json
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_texts  # noqa: E402
import check_theme  # noqa: E402


def make_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text if isinstance(text, str) else json.dumps(text, ensure_ascii=False))


def theme_findings(code, path="app/users/page.cpp"):
    with tempfile.TemporaryDirectory() as root:
        make_tree(root, {path: code})
        return check_theme.check(root)


class ThemeCheck(unittest.TestCase):
    def test_each_kind_of_literal_is_found(self):
        cases = [
            'p.setPen(QColor(0x22, 0x22, 0x22));',
            'const QColor kFill{0xEC, 0xFD, 0xFE};',
            'p.setBrush(QColor(0, 0, 0, 28));',
            'auto c = QColor("#2196F3");',
            'p.setPen(Qt::white);',
            'w->setStyleSheet(QStringLiteral("QLabel { }"));',
            'auto s = QStringLiteral("border: 1px solid #E6E6E6;");',
            'auto s = QStringLiteral("background: rgba(0, 0, 0, 0.06);");',
            'label->setFont(ui::Fonts::font(14));',
            'f.setPixelSize(12);',
            'f.setPointSizeF(10.5);',
        ]
        for code in cases:
            with self.subTest(code=code):
                self.assertEqual(len(theme_findings(code + "\n")), 1, code)

    def test_named_looks_comments_and_the_theme_itself_pass(self):
        fine = "\n".join([
            "#include <app/ui/theme.h>",
            "#if defined(Q_OS_WIN)",
            "#endif",
            "p.setPen(ui::Palette::text100);  // was #222222",
            "/* QColor(0, 0, 0) and Qt::white in a comment */",
            "label->setFont(ui::type::body.font());",
            "f.setPixelSize(std::lround(size * scale));",
            'auto key = QStringLiteral("item #12");',
            "ui::setVariant(button, \"textAction\", \"error\");",
        ])
        self.assertEqual(theme_findings(fine + "\n"), [])
        self.assertEqual(theme_findings('p.setPen(QColor(1, 2, 3));\n', "app/ui/theme.cpp"), [])

    def test_host_code_is_checked_too(self):
        self.assertEqual(len(theme_findings("p.fillRect(r, Qt::black);\n", "host/window.cpp")), 1)


def text_findings(code, auto=None, builtin=None):
    tables = auto or {}
    with tempfile.TemporaryDirectory() as root:
        files = {"app/users/page.cpp": code}
        for lang in ("ar", "bn", "fr", "ur", "tr"):
            files[f"assets/localization/{lang}_auto.json"] = tables.get(lang, {})
        for lang, table in (builtin or {}).items():
            files[f"assets/localization/builtin/{lang}.json"] = table
        make_tree(root, files)
        return check_texts.check(root)


ALL = {lang: {"Saved": "x", "* Failed to update PIN: @arg0": "x"} for lang in ("ar", "bn", "fr", "ur", "tr")}


class TextCheck(unittest.TestCase):
    def test_a_text_missing_in_one_language_is_found(self):
        tables = {k: dict(v) for k, v in ALL.items()}
        del tables["ur"]["Saved"]
        found = text_findings('ui::Toast::show(this, ui::translate(QStringLiteral("Saved")));\n', tables)
        self.assertEqual(len(found), 1)
        self.assertIn("ur_auto.json", found[0])

    def test_calls_with_a_widget_first_and_joined_literals_are_read(self):
        code = ('ui::showSnackBar(this, ui::translate(QStringLiteral("* Failed to update PIN: "\n'
                '                                                    "@arg0"), values));\n'
                'auto* t = new ui::Text(QStringLiteral("Nope"), this);\n')
        found = text_findings(code, ALL)
        self.assertEqual(len(found), 1)
        self.assertIn("'Nope'", found[0])

    def test_builtin_tables_count_and_non_sentences_are_skipped(self):
        tables = {k: dict(v) for k, v in ALL.items()}
        code = ('ui::translate(QStringLiteral("logout"));\n'
                'ui::translate(QStringLiteral("Step %1/4").arg(2));\n'
                'ui::translate(QStringLiteral("@arg0"), values);\n'
                'ui::translate(QStringLiteral("3/4"));\n')
        missing_logout = text_findings(code, tables)
        self.assertEqual(len(missing_logout), 1)
        for lang in tables:
            tables[lang]["logout"] = "x"
        del tables["ar"]["logout"]
        self.assertEqual(text_findings(code, tables, {"ar": {"logout": "x"}}), [])


if __name__ == "__main__":
    unittest.main()
