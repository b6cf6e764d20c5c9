// SPDX-License-Identifier: MIT
#pragma once

#include "screen_history.h"

#include <QAbstractListModel>
#include <QString>

#include <chrono>

// The history as its window lists it: one row a screen, oldest first, with
// its thumbnail at 1× and its time and source as text. Every change goes
// through here, so that the views follow it.
class HistoryList : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit HistoryList(QObject *parent = nullptr);

    void add(const ScreenPlanes &planes, const QString &source, std::chrono::system_clock::time_point time);
    void removeScreen(int row);

    const ScreenHistory &history() const { return m_history; }
    const ScreenPlanes &planes(int row) const { return m_history.at(static_cast<std::size_t>(row)).planes; }

    int rowCount(const QModelIndex &parent = {}) const override;
    // DisplayRole: "HH:MM:SS", a line break, the source. DecorationRole: the
    // picture, 131 x 64, as an icon that looks the same selected. ToolTipRole:
    // the date and time in full, and the source.
    QVariant data(const QModelIndex &index, int role) const override;

private:
    ScreenHistory m_history;
};
