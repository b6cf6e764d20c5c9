// SPDX-License-Identifier: MIT
#include "screen_file_drop.h"

#include <QMenu>
#include <QMimeData>
#include <QUrl>

// Turns a file drop into a choice of work: one function reduces the drop to a single local path,
// the other asks which conversion to run.
QString DroppedScreenFile(const QMimeData &data)
{
    if (!data.hasUrls())
        return {};
    const QList<QUrl> urls = data.urls();
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return {};
    return urls.first().toLocalFile();
}

std::optional<ScreenKind> ChooseDropCommand(QWidget *parent, const QPoint &where)
{
    QMenu menu(parent);
    const QAction *mono = menu.addAction(QStringLiteral("c&onvert wb file"));
    const QAction *gray = menu.addAction(QStringLiteral("Con&vert gray file"));
    // Blocks until the menu closes; null, when nothing was picked, matches neither action.
    const QAction *chosen = menu.exec(where);
    if (chosen == mono)
        return ScreenKind::TwoLevel;
    if (chosen == gray)
        return ScreenKind::FourLevel;
    return std::nullopt;
}
