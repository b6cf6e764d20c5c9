// SPDX-License-Identifier: MIT
#pragma once

#include <QKeySequence>
#include <QString>
#include <QTest>
#include <QWidget>

// Keys by name, apart by spaces, into the widget: "Home", "Shift+Left", "Ctrl+C".
inline void PressKeys(QWidget *widget, const QString &keys)
{
    for (const QString &name : keys.split(' ', Qt::SkipEmptyParts)) {
        const QKeySequence sequence(name);
        QVERIFY2(sequence.count() == 1, qPrintable(name));
        const QKeyCombination key = sequence[0];
        QTest::keyClick(widget, key.key(), key.keyboardModifiers());
    }
}
