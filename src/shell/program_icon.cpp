// SPDX-License-Identifier: MIT
#include "program_icon.h"

#include <QDir>
#include <QFileInfo>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

#include <map>

namespace {

// Serves an icon from ready-made pictures, kept in a map by their width. ProgramIcon loads them
// from the program's resources and hands them to this engine, whose paint and pixmap both choose
// by the size asked for.
class RenderedIconEngine : public QIconEngine
{
public:
    explicit RenderedIconEngine(std::map<int, QPixmap> renderings)
        : m_renderings(std::move(renderings))
    {
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        if (m_renderings.empty())
            return {};
        // With widths 22, 32 and 48, a request for 33 gets 48, and so does one for 64, as nothing
        // larger exists.
        const auto found = m_renderings.lower_bound(std::max(size.width(), size.height()));
        return found == m_renderings.end() ? m_renderings.rbegin()->second : found->second;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        // Chosen in device pixels: a 22-pixel rectangle at ratio 1.5 asks for 33.
        painter->drawPixmap(rect, pixmap(rect.size() * ratio, mode, state));
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (const auto &[side, rendering] : m_renderings)
            sizes << rendering.size();
        return sizes;
    }

    QIconEngine *clone() const override { return new RenderedIconEngine(m_renderings); }
    QString key() const override { return QStringLiteral("RenderedIconEngine"); }

private:
    std::map<int, QPixmap> m_renderings;
};

} // namespace

QIcon ProgramIcon()
{
    std::map<int, QPixmap> renderings;
    for (const QFileInfo &png : QDir(QStringLiteral(":/icons")).entryInfoList(QDir::Files)) {
        const QPixmap rendering(png.filePath());
        if (!rendering.isNull())
            renderings[rendering.width()] = rendering;
    }
    // The QIcon takes ownership of the engine.
    return QIcon(new RenderedIconEngine(std::move(renderings)));
}
