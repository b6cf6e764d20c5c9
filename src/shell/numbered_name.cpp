// SPDX-License-Identifier: MIT
#include "numbered_name.h"

#include <QRegularExpression>

#include <algorithm>

// Finds the highest number among the names that fit the series and formats the one after it; with
// no match that is 1.
QString NextNumberedName(const QStringList &existingNames)
{
    static const QRegularExpression numbered(QStringLiteral("^screen-(\\d+)\\.png$"),
                                             QRegularExpression::CaseInsensitiveOption);
    qulonglong highest = 0;
    for (const QString &name : existingNames) {
        const QRegularExpressionMatch match = numbered.match(name);
        if (match.hasMatch())
            highest = std::max(highest, match.captured(1).toULongLong());
    }
    // Four digits are a minimum: 7 leads to screen-0008.png, 9999 to screen-10000.png.
    return QStringLiteral("screen-%1.png").arg(highest + 1, 4, 10, QLatin1Char('0'));
}
