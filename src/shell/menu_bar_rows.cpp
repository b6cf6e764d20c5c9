// SPDX-License-Identifier: MIT
#include "menu_bar_rows.h"

#include <QMenu>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionMenuItem>
#include <QVBoxLayout>

#include <algorithm>

// Wraps a menu bar's entries onto stacked QMenuBar rows. The entries are kept in one ordered list;
// adding one or resizing the widget calls reflow, which gets the count for each row from rowSizes
// and, when the counts have changed, hands the actions out again in that order. A hidden measuring
// bar supplies the widths and the row height, so the wrapping can be worked out before any row is
// rebuilt. Actions outlive the rows that show them, so they keep their connections when they move.
class MenuBarRows::Row : public QMenuBar
{
public:
    using QMenuBar::QMenuBar;

    // The width an entry takes on a bar, computed as QMenuBar lays out its items.
    int entryWidth(const QAction *entry) const
    {
        QSize size = style()->itemTextRect(fontMetrics(), QRect(), Qt::TextShowMnemonic, false, entry->text()).size();
        QStyleOptionMenuItem option;
        initStyleOption(&option, entry);
        size = style()->sizeFromContents(QStyle::CT_MenuBarItem, &option, size, this);
        return size.width() + style()->pixelMetric(QStyle::PM_MenuBarItemSpacing, nullptr, this);
    }

    // What a bar takes beyond its entries: frame, margins and the first spacing.
    int overhead() const
    {
        const int frame = style()->pixelMetric(QStyle::PM_MenuBarPanelWidth, nullptr, this);
        const int margin = style()->pixelMetric(QStyle::PM_MenuBarHMargin, nullptr, this);
        const int spacing = style()->pixelMetric(QStyle::PM_MenuBarItemSpacing, nullptr, this);
        return 2 * frame + 2 * margin + spacing;
    }
};

MenuBarRows::MenuBarRows(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    // No gaps, so that the widget's height is exactly rows times row height, as heightForWidth
    // computes it.
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // Never shown: it only measures entries with the style of a real bar.
    m_measure = new Row(this);
    m_measure->setNativeMenuBar(false);
    m_measure->addAction(QStringLiteral("X")); // an empty bar has no height of its own
    m_measure->hide();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    reflow(0);
}

MenuBarRows::Row *MenuBarRows::newRow()
{
    auto *bar = new Row(this);
    bar->setNativeMenuBar(false);
    m_layout->addWidget(bar);
    m_rows.push_back(bar);
    return bar;
}

QAction *MenuBarRows::addCommand(const QString &caption)
{
    auto *entry = new QAction(caption, this);
    m_entries.push_back(entry);
    reflow(width());
    return entry;
}

QMenu *MenuBarRows::addMenu(const QString &caption)
{
    auto *menu = new QMenu(caption, this);
    m_entries.push_back(menu->menuAction());
    reflow(width());
    return menu;
}

QMenuBar *MenuBarRows::rowOf(const QAction *entry) const
{
    for (QMenuBar *bar : m_rows) {
        if (bar->actions().contains(entry))
            return bar;
    }
    return nullptr;
}

std::vector<int> MenuBarRows::rowSizes(int width) const
{
    std::vector<int> sizes;
    // With 100 available, entries 40, 50 and 30 wide give {2, 1}: 40 + 50 fits, 90 + 30 does not.
    const int available = width - m_measure->overhead();
    int used = 0;
    for (const QAction *entry : m_entries) {
        const int entryWidth = m_measure->entryWidth(entry);
        if (sizes.empty() || used + entryWidth > available) {
            // A row always takes at least one entry, however narrow the window.
            if (sizes.empty() || sizes.back() > 0) {
                sizes.push_back(0);
                used = 0;
            }
        }
        ++sizes.back();
        used += entryWidth;
    }
    if (sizes.empty())
        sizes.push_back(0);
    return sizes;
}

int MenuBarRows::heightForWidth(int width) const
{
    return static_cast<int>(rowSizes(width).size()) * m_measure->sizeHint().height();
}

QSize MenuBarRows::sizeHint() const
{
    int width = m_measure->overhead();
    for (const QAction *entry : m_entries)
        width += m_measure->entryWidth(entry);
    return {width, m_measure->sizeHint().height()};
}

QSize MenuBarRows::minimumSizeHint() const
{
    // No least width: the window may get narrower than its entries, which then wrap.
    return {0, m_measure->sizeHint().height()};
}

void MenuBarRows::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    reflow(event->size().width());
}

void MenuBarRows::reflow(int width)
{
    // Before there is a width, all entries are laid out on one row.
    std::vector<int> sizes = rowSizes(width > 0 ? width : sizeHint().width());
    // Equal counts mean equal rows, since entries are only ever appended. A resize that moves no
    // entry leaves the bars alone.
    if (sizes == m_rowSizes)
        return;
    m_rowSizes = sizes;

    for (QMenuBar *bar : m_rows) {
        // actions() returns a copy, so removing entries does not upset the loop.
        for (QAction *entry : bar->actions())
            bar->removeAction(entry);
    }
    while (m_rows.size() < sizes.size())
        newRow();
    while (m_rows.size() > sizes.size()) {
        // Rows are few and owned by this widget; an empty one is simply dropped.
        QMenuBar *last = m_rows.back();
        m_rows.pop_back();
        m_layout->removeWidget(last);
        last->deleteLater();
        // Deletion waits for the event loop; until then the row, still a child, would show.
        last->hide();
    }
    std::size_t next = 0;
    for (std::size_t r = 0; r < sizes.size(); ++r) {
        for (int n = 0; n < sizes[r]; ++n)
            m_rows[r]->addAction(m_entries[next++]);
    }
    // A new row count means a new height, which the parent's layout must ask for.
    updateGeometry();
}
