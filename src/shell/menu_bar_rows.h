// SPDX-License-Identifier: MIT
#pragma once

#include <QMenuBar>
#include <QWidget>

#include <vector>

class QVBoxLayout;

// A menu bar that wraps its entries onto as many rows as the window's width
// needs, as the classic desktop's menu bars do: at the designed 427 pixels the
// eight entries take two rows, in a maximised window one. Each row is a real
// QMenuBar, so Alt+letter, mouse and keyboard work as on any menu bar.
class MenuBarRows : public QWidget
{
    Q_OBJECT

public:
    explicit MenuBarRows(QWidget *parent = nullptr);

    QAction *addCommand(const QString &caption);
    QMenu *addMenu(const QString &caption);

    // Entries in display order, whichever row shows them.
    const std::vector<QAction *> &entries() const { return m_entries; }
    int rowCount() const { return static_cast<int>(m_rows.size()); }
    QMenuBar *row(int index) const { return m_rows.at(static_cast<std::size_t>(index)); }
    // The row that shows an entry, or nullptr.
    QMenuBar *rowOf(const QAction *entry) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class Row;

    // How many entries, in order, go on each row for a given width.
    std::vector<int> rowSizes(int width) const;
    void reflow(int width);
    Row *newRow();

    QVBoxLayout *m_layout = nullptr;
    Row *m_measure = nullptr;
    std::vector<QAction *> m_entries;
    std::vector<QMenuBar *> m_rows;
    std::vector<int> m_rowSizes;
};
