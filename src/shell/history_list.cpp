// SPDX-License-Identifier: MIT
#include "history_list.h"

#include "history_keeper.h"
#include "image_bitmap.h"

#include <QDateTime>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <algorithm>
#include <iterator>
#include <numeric>

HistoryList::HistoryList(HistorySession session, QObject *parent)
    : QAbstractListModel(parent)
    , m_session(session)
{
}

void HistoryList::restore(const std::vector<HistoryEntry> &entries)
{
    m_undo.clear();
    beginResetModel();
    // This run's screens stay after those of earlier runs; the folder may
    // already hold the first of them.
    std::vector<HistoryEntry> thisRun;
    for (std::size_t n = 0; n < m_history.size(); ++n)
        thisRun.push_back(m_history.at(n));
    m_history.clear();
    std::vector<HistoryEntry> all;
    std::copy_if(entries.begin(), entries.end(), std::back_inserter(all),
                 [this](const HistoryEntry &entry) { return entry.session != m_session; });
    all.insert(all.end(), thisRun.begin(), thisRun.end());
    for (const HistoryEntry &entry : all) {
        const std::size_t dropping = m_history.dropping();
        for (std::size_t n = 0; n < dropping && m_keeper; ++n)
            m_keeper->forget(m_history.at(n));
        m_history.add(entry);
    }
    endResetModel();
}

QString HistoryList::folder() const
{
    return m_keeper ? QString::fromStdString(m_keeper->store().path()) : QString();
}

void HistoryList::dropForNext()
{
    const std::size_t dropping = m_history.dropping();
    if (dropping == 0)
        return;
    // The rows the steps to undo name are no longer theirs.
    m_undo.clear();
    // The views hear of the oldest leaving before they hear of the new one.
    beginRemoveRows({}, 0, static_cast<int>(dropping) - 1);
    for (std::size_t n = 0; n < dropping && m_keeper; ++n)
        m_keeper->forget(m_history.at(n));
    m_history.removeOldest(dropping);
    endRemoveRows();
}

void HistoryList::add(const ScreenPlanes &planes, const QString &source, std::chrono::system_clock::time_point time,
                      int frameMilliseconds)
{
    dropForNext();
    // To the microsecond, as the disk keeps it.
    const HistoryEntry entry{planes,    source.toStdString(), std::chrono::floor<std::chrono::microseconds>(time),
                             m_session, m_nextPlace++,        frameMilliseconds};
    // On disk before it is drawn: a crash then keeps every screen shown.
    if (m_keeper)
        m_keeper->keep(entry);
    const int row = rowCount();
    beginInsertRows({}, row, row);
    m_history.add(entry);
    endInsertRows();
    forgetRemovalsThatNoLongerFit();
}

void HistoryList::forgetRemovalsThatNoLongerFit()
{
    std::size_t waiting = 0;
    for (const auto &step : m_undo)
        if (const auto *removed = std::get_if<Removed>(&step))
            waiting += removed->screens.size();
    if (m_history.size() + waiting <= ScreenHistory::Capacity)
        return;
    // Steps are undone newest first: the last removal and every step before it go.
    const auto last = std::find_if(m_undo.rbegin(), m_undo.rend(),
                                   [](const auto &step) { return std::holds_alternative<Removed>(step); });
    m_undo.erase(m_undo.begin(), last.base());
}

void HistoryList::removeScreen(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    beginRemoveRows({}, row, row);
    if (m_keeper)
        m_keeper->forget(m_history.at(static_cast<std::size_t>(row)));
    m_history.remove(static_cast<std::size_t>(row));
    endRemoveRows();
}

void HistoryList::clear()
{
    m_undo.clear();
    beginResetModel();
    for (std::size_t n = 0; n < m_history.size() && m_keeper; ++n)
        m_keeper->forget(m_history.at(n));
    m_history.clear();
    endResetModel();
}

void HistoryList::setDefaultFrameMilliseconds(int milliseconds)
{
    if (milliseconds == m_defaultFrameMilliseconds)
        return;
    m_defaultFrameMilliseconds = milliseconds;
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1));
}

int HistoryList::frameMilliseconds(int row) const
{
    const int own = m_history.at(static_cast<std::size_t>(row)).frameMilliseconds;
    return own > 0 ? own : m_defaultFrameMilliseconds;
}

void HistoryList::setFrameMilliseconds(std::span<const int> rows, int milliseconds)
{
    changeFrameMilliseconds(rows, [milliseconds](int) { return milliseconds; });
}

void HistoryList::stepFrameMilliseconds(std::span<const int> rows, int step)
{
    changeFrameMilliseconds(rows, [step](int milliseconds) { return milliseconds + step; });
}

void HistoryList::changeFrameMilliseconds(std::span<const int> rows, const std::function<int(int)> &change)
{
    TimesChanged step;
    for (const int row : rows) {
        if (row < 0 || row >= rowCount())
            continue;
        const int kept = m_history.at(static_cast<std::size_t>(row)).frameMilliseconds;
        const int milliseconds = std::clamp(change(frameMilliseconds(row)), MinFrameMilliseconds, MaxFrameMilliseconds);
        if (milliseconds == kept)
            continue;
        step.before.emplace_back(row, kept);
        putFrameMilliseconds(row, milliseconds);
    }
    if (!step.before.empty())
        m_undo.emplace_back(std::move(step));
}

void HistoryList::putFrameMilliseconds(int row, int milliseconds)
{
    const auto place = static_cast<std::size_t>(row);
    const HistoryEntry before = m_history.at(place);
    m_history.setFrameMilliseconds(place, milliseconds);
    // Its file's name carries the time, so that the next run has it too.
    if (m_keeper)
        m_keeper->update(before, m_history.at(place));
    emit dataChanged(index(row), index(row));
}

void HistoryList::removeScreens(std::span<const int> rows)
{
    std::vector<int> sorted(rows.begin(), rows.end());
    // The newest first, so that the rows still to go keep their numbers.
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    Removed step;
    for (const int row : sorted) {
        if (row < 0 || row >= rowCount())
            continue;
        step.screens.emplace_back(row, m_history.at(static_cast<std::size_t>(row)));
        removeScreen(row);
    }
    if (!step.screens.empty())
        m_undo.emplace_back(std::move(step));
}

void HistoryList::moveScreens(std::span<const int> rows, int step)
{
    std::vector<int> sorted(rows.begin(), rows.end());
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    // The one nearest the end it goes to moves first, so that each stops
    // against the one before it there.
    if (step > 0)
        std::reverse(sorted.begin(), sorted.end());
    Moved moved;
    int limit = step > 0 ? rowCount() : -1; // the row the one moving now can't take
    for (const int row : sorted) {
        if (row < 0 || row >= rowCount())
            continue;
        const int to = row + (step > 0 ? 1 : -1);
        if (to == limit) {
            limit = row;
            continue;
        }
        const int upper = std::min(row, to);
        swapRows(upper);
        moved.swaps.push_back(upper);
        limit = to;
    }
    if (!moved.swaps.empty())
        m_undo.emplace_back(std::move(moved));
}

void HistoryList::moveScreensTo(std::span<const int> rows, int place)
{
    std::vector<int> sorted;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(sorted),
                 [this](int row) { return row >= 0 && row < rowCount(); });
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    place = std::clamp(place, 0, rowCount());
    // Swaps with the next, as Alt+Up and Alt+Down make them, so that undo()
    // takes them back the same way. Those before the place go there the
    // nearest first, each stopping against the one moved before it; those
    // after it likewise the other way.
    Moved moved;
    const auto split = std::lower_bound(sorted.begin(), sorted.end(), place);
    int to = place - 1;
    for (auto row = std::make_reverse_iterator(split); row != sorted.rend(); ++row, --to) {
        for (int at = *row; at < to; ++at) {
            swapRows(at);
            moved.swaps.push_back(at);
        }
    }
    to = place;
    for (auto row = split; row != sorted.end(); ++row, ++to) {
        for (int at = *row; at > to; --at) {
            swapRows(at - 1);
            moved.swaps.push_back(at - 1);
        }
    }
    if (!moved.swaps.empty())
        m_undo.emplace_back(std::move(moved));
}

void HistoryList::swapRows(int row)
{
    // The later one moves before the earlier: the views keep the selection on both.
    beginMoveRows({}, row + 1, row + 1, {}, row);
    m_history.swap(static_cast<std::size_t>(row));
    endMoveRows();
}

void HistoryList::insertScreen(int row, const HistoryEntry &entry)
{
    // Back on disk under its own name, before it is listed again; once its
    // removal, which the keeper's thread may not have done yet, is done.
    if (m_keeper) {
        m_keeper->settle();
        m_keeper->keep(entry);
    }
    beginInsertRows({}, row, row);
    m_history.insert(static_cast<std::size_t>(row), entry);
    endInsertRows();
}

std::vector<int> HistoryList::undo()
{
    std::vector<int> back;
    if (m_undo.empty())
        return back;
    const auto step = std::move(m_undo.back());
    m_undo.pop_back();
    if (const auto *times = std::get_if<TimesChanged>(&step)) {
        for (const auto &[row, milliseconds] : times->before)
            putFrameMilliseconds(row, milliseconds);
    } else if (const auto *moved = std::get_if<Moved>(&step)) {
        std::for_each(moved->swaps.rbegin(), moved->swaps.rend(), [this](int row) { swapRows(row); });
    } else if (const auto *removed = std::get_if<Removed>(&step)) {
        std::for_each(removed->screens.rbegin(), removed->screens.rend(), [&](const auto &screen) {
            insertScreen(screen.first, screen.second);
            back.push_back(screen.first);
        });
    }
    return back;
}

std::vector<AnimationFrame> HistoryList::animationFrames(std::span<const int> rows, int holdLastMilliseconds) const
{
    std::vector<int> chosen(rows.begin(), rows.end());
    if (chosen.empty()) {
        chosen.resize(static_cast<std::size_t>(rowCount()));
        std::iota(chosen.begin(), chosen.end(), 0);
    }
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    std::vector<AnimationFrame> frames;
    for (const int row : chosen) {
        if (row >= 0 && row < rowCount())
            frames.push_back({planes(row), frameMilliseconds(row)});
    }
    if (!frames.empty() && holdLastMilliseconds > 0)
        frames.back().milliseconds = holdLastMilliseconds;
    return frames;
}

int HistoryList::rowCount(const QModelIndex &parent) const
{
    // A valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_history.size());
}

Qt::ItemFlags HistoryList::flags(const QModelIndex &index) const
{
    const Qt::ItemFlags flags = QAbstractListModel::flags(index);
    return index.isValid() ? flags | Qt::ItemIsDragEnabled : flags;
}

QVariant HistoryList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const HistoryEntry &entry = m_history.at(static_cast<std::size_t>(index.row()));
    const auto dateTime = [](std::chrono::system_clock::time_point time) {
        return QDateTime::fromMSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
    };
    const QString fullFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    const QString source = QString::fromStdString(entry.source);
    // Tenths, as they are chosen; hundredths only where a GIF's own time needs them.
    const int milliseconds = frameMilliseconds(index.row());
    const QString ownTime =
        QString::number(milliseconds / 1000.0, 'f', milliseconds % 100 == 0 ? 1 : 2) + QStringLiteral(" s");
    const auto text = [&](const QString &timeFormat) {
        return dateTime(entry.time).toString(timeFormat) + QLatin1Char('\n') + source;
    };
    const QString shortFormat = entry.session == m_session ? QStringLiteral("HH:mm:ss") : fullFormat;
    switch (role) {
    case Qt::DisplayRole:
        return text(shortFormat) + QLatin1Char('\n') + ownTime;
    case Qt::AccessibleTextRole:
        return dateTime(entry.time).toString(fullFormat) + QStringLiteral(", ") + source + QStringLiteral(", shown ")
               + ownTime;
    case Qt::ToolTipRole:
        if (entry.session == m_session)
            return text(fullFormat);
        return QStringLiteral("Session of ") + dateTime(entry.session.start).toString(fullFormat) + QLatin1Char('\n')
               + text(fullFormat);
    case Qt::DecorationRole: {
        // Drawn when asked: a view asks only for the rows it shows.
        ImageBitmap picture;
        RenderPlanes(entry.planes, picture);
        const QPixmap thumbnail =
            QPixmap::fromImage(QImage(picture.rgbData(), ImageBitmap::Width, ImageBitmap::Height,
                                      static_cast<qsizetype>(ImageBitmap::BytesPerLine), QImage::Format_RGB888));
        // Selected too, the thumbnail keeps its grays: the style would tint it.
        QIcon icon;
        icon.addPixmap(thumbnail, QIcon::Normal);
        icon.addPixmap(thumbnail, QIcon::Selected);
        return icon;
    }
    default:
        return {};
    }
}
