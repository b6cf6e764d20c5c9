// SPDX-License-Identifier: MIT
#include "history_list.h"

#include "image_bitmap.h"

#include <QDateTime>
#include <QIcon>
#include <QImage>
#include <QPixmap>

// Presents m_history to Qt's views as a flat list, wrapping each change in the begin and end calls
// that keep their rows and selections right. A full history loses its oldest row before a new one
// is appended, so views see a removal and then an insertion. Text and thumbnails are built from
// the entry on each request, and nothing is cached.
HistoryList::HistoryList(QObject *parent)
    : QAbstractListModel(parent)
{
}

void HistoryList::add(const ScreenPlanes &planes, const QString &source, std::chrono::system_clock::time_point time)
{
    // The views hear of the oldest leaving before they hear of the new one.
    if (m_history.full())
        removeScreen(0);
    // Counted after the removal: if the history was full at 20 rows, 19 remain and the new screen
    // becomes row 19.
    const int row = rowCount();
    beginInsertRows({}, row, row);
    m_history.add({planes, source.toStdString(), time});
    endInsertRows();
}

void HistoryList::removeScreen(int row)
{
    // Checked before beginRemoveRows, which must not announce a row that doesn't exist.
    if (row < 0 || row >= rowCount())
        return;
    beginRemoveRows({}, row, row);
    m_history.remove(static_cast<std::size_t>(row));
    endRemoveRows();
}

int HistoryList::rowCount(const QModelIndex &parent) const
{
    // A valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_history.size());
}

QVariant HistoryList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const HistoryEntry &entry = m_history.at(static_cast<std::size_t>(index.row()));
    const auto text = [&entry](const QString &timeFormat) {
        const QDateTime time = QDateTime::fromMSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::milliseconds>(entry.time.time_since_epoch()).count());
        return time.toString(timeFormat) + QLatin1Char('\n') + QString::fromStdString(entry.source);
    };
    switch (role) {
    case Qt::DisplayRole:
        return text(QStringLiteral("HH:mm:ss"));
    case Qt::ToolTipRole:
        return text(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case Qt::DecorationRole: {
        // Drawn when asked: a view asks only for the rows it shows.
        ImageBitmap bitmap;
        RenderPlanes(entry.planes, bitmap);
        // The QImage only borrows bitmap's bytes; the pixmap has its own pixels and so can outlive
        // bitmap.
        const QPixmap picture =
            QPixmap::fromImage(QImage(bitmap.rgbData(), ImageBitmap::Width, ImageBitmap::Height,
                                      static_cast<qsizetype>(ImageBitmap::BytesPerLine), QImage::Format_RGB888));
        // Selected too, the thumbnail keeps its grays: the style would tint it.
        QIcon icon;
        icon.addPixmap(picture, QIcon::Normal);
        icon.addPixmap(picture, QIcon::Selected);
        return icon;
    }
    default:
        return {};
    }
}
