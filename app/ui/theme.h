#pragma once
// What the theme does to widgets: the application's style, palette and
// style sheet, and the marks a widget carries for them. The colours, sizes
// and text styles themselves are in app/ui_base/theme.h, which paper and
// PDF drawing use without widgets.

#include <app/ui_base/theme.h>

class QWidget;

namespace ui {

// The application style sheet: the rules for the toolkit's own widgets that
// the program shows (flat bar buttons, text actions, the login's fields and
// buttons, drop-down lists, scroll bars, the dialog scrim). Widgets opt in by
// object name or the "variant" property; nothing else is styled.
QString applicationStyleSheet();

// Fusion, the palette, the fonts and the style sheet for the running
// application. Safe to call more than once.
void applyTheme();
// The same without the fonts, for a start whose first frame draws no text:
// the fonts (ui::Fonts::install) wait for the toolkit's list of the system's
// faces, which is still being made on a worker then. Whoever calls this
// installs the fonts before the first text is laid out.
void applyThemeWithoutFonts();

// Fills the widget's own area with `color` beneath its children.
void paintBackground(QWidget* widget, const QColor& color);
inline void paintWhiteBackground(QWidget* widget) { paintBackground(widget, ColorStyle::background100); }

// The style sheet's name of a palette colour that text actions and outlined
// buttons can carry ("primary", "error", "login", ...); "text" for any other.
const char* toneOf(const QColor& color);

// Marks a toolkit widget with one of the style sheet's variants
// ("barButton", "textAction", "loginFilled", …) and a tone of the palette,
// and makes the style take it up at once.
void setVariant(QWidget* widget, const char* variant, const char* tone = nullptr);

}  // namespace ui
