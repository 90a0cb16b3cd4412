#pragma once
// The hub's pictures: the bar's one picture per button and the home grid's
// candidate lists. Pictures come from the image asset pack; a picture that
// fails to load is remembered for the rest of the process, so the grid never
// retries it on a later drawing and goes straight to the next candidate.

#include <QImage>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace dashboard {

// The stem of a home slot's picture file; "Button <slot>" for a slot that
// has none.
QString homeShortcutAssetTitle(int slot);
// Every picture a home slot may show, best first, as asset keys.
QStringList homeShortcutCandidates(int slot);

// Keys that failed to load in this process. Only grows.
const QSet<QString>& missingShortcutAssets();

// The first candidate from `start` on that loads, skipping the known
// missing ones; null when none does.
QImage shortcutPicture(const QStringList& candidates, int start = 0);

// One picture by key, or null when it cannot be loaded. Decoded once per
// process.
QImage hubPicture(const QString& key);

// Tests swap the loader (the pack or a failing stand-in) and forget what
// earlier tests learnt.
void setPictureLoaderForTesting(std::function<QImage(const QString&)> loader);

}  // namespace dashboard
