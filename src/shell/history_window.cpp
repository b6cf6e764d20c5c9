// SPDX-License-Identifier: MIT
#include "history_window.h"

#include "history_list.h"
#include "image_bitmap.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Room for a thumbnail at 1× and two lines of text under it.
QSize ThumbnailCell(const QWidget &view)
{
    const int margin = 12;
    return {ImageBitmap::Width + 2 * margin, ImageBitmap::Height + 2 * view.fontMetrics().lineSpacing() + 2 * margin};
}

} // namespace

HistoryWindow::HistoryWindow(HistoryList &list, HistoryCommands commands, QWidget *parent)
    : QDialog(parent)
    , m_list(list)
    , m_commands(std::move(commands))
{
    setWindowTitle(QStringLiteral("History"));
    setModal(false);

    m_view = new QListView(this);
    m_view->setModel(&m_list);
    m_view->setViewMode(QListView::IconMode);
    m_view->setMovement(QListView::Static);
    m_view->setResizeMode(QListView::Adjust);
    m_view->setWrapping(true);
    m_view->setUniformItemSizes(true);
    m_view->setIconSize(QSize(ImageBitmap::Width, ImageBitmap::Height));
    m_view->setGridSize(ThumbnailCell(*m_view));
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setDragEnabled(false);
    m_view->installEventFilter(this);

    m_save = new QPushButton(QStringLiteral("Save…"), this);
    m_saveAnimation = new QPushButton(QStringLiteral("Save as animation…"), this);
    // Return belongs to the list: it shows the screen, never presses a button.
    for (QPushButton *button : {m_save, m_saveAnimation}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    m_clear = new QPushButton(QStringLiteral("Clear history"), this);
    m_clear->setAutoDefault(false);
    m_clear->setDefault(false);
    connect(m_clear, &QPushButton::clicked, this, [this] { clearHistory(); });

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_clear);
    buttons->addStretch();
    buttons->addWidget(m_save);
    buttons->addWidget(m_saveAnimation);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_view);
    layout->addLayout(buttons);
    const QSize cell = m_view->gridSize();
    resize(5 * cell.width() + 40, 3 * cell.height() + 60);

    connect(m_view, &QAbstractItemView::activated, this, [this] { showCurrent(); });
    connect(m_save, &QPushButton::clicked, this, [this] {
        saveCurrent();
        takeKeysBack();
    });
    connect(m_saveAnimation, &QPushButton::clicked, this, [this] {
        saveAnimation();
        takeKeysBack();
    });
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { updateButtons(); });
    connect(&m_list, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int, int last) {
        // A screen that arrives while the window is open comes into sight; in
        // an empty window the keys start from it.
        if (isVisible()) {
            const QModelIndex newest = m_list.index(last);
            if (!m_view->currentIndex().isValid())
                m_view->selectionModel()->setCurrentIndex(newest, QItemSelectionModel::NoUpdate);
            m_view->scrollTo(newest);
        }
        updateButtons();
    });
    connect(&m_list, &QAbstractItemModel::rowsRemoved, this, [this] { updateButtons(); });
    connect(&m_list, &QAbstractItemModel::modelReset, this, [this] { updateButtons(); });
    updateButtons();
}

void HistoryWindow::openWindow()
{
    if (!m_view->currentIndex().isValid() && m_list.rowCount() > 0)
        m_view->selectionModel()->setCurrentIndex(m_list.index(m_list.rowCount() - 1), QItemSelectionModel::NoUpdate);
    m_view->scrollTo(m_view->currentIndex());
    show();
    raise();
    activateWindow();
    m_view->setFocus();
}

std::vector<ScreenPlanes> HistoryWindow::animationScreens() const
{
    std::vector<std::size_t> rows;
    for (const QModelIndex &index : m_view->selectionModel()->selectedIndexes())
        rows.push_back(static_cast<std::size_t>(index.row()));
    return m_list.history().animationScreens(rows);
}

bool HistoryWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Before the list's own keys: it would copy the text of the item on Ctrl+C.
    if (watched == m_view && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool copy = key->matches(QKeySequence::Copy);
        const bool remove = key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier;
        if (copy || remove) {
            event->accept();
            if (event->type() == QEvent::KeyPress) {
                if (copy)
                    copyCurrent();
                else
                    removeChosen();
            }
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void HistoryWindow::showCurrent()
{
    const QModelIndex current = m_view->currentIndex();
    if (current.isValid())
        m_commands.show(m_list.planes(current.row()));
}

void HistoryWindow::copyCurrent()
{
    const QModelIndex current = m_view->currentIndex();
    if (current.isValid())
        m_commands.copy(m_list.planes(current.row()));
}

void HistoryWindow::saveCurrent()
{
    const QModelIndex current = m_view->currentIndex();
    if (current.isValid())
        m_commands.save(m_list.planes(current.row()));
}

void HistoryWindow::saveAnimation()
{
    const std::vector<ScreenPlanes> screens = animationScreens();
    if (!screens.empty())
        m_commands.saveAnimation(screens);
}

void HistoryWindow::takeKeysBack()
{
    // A dialog hands the keyboard back to the window it belongs to, the main
    // one, and a click leaves it on the button.
    if (!isVisible())
        return;
    activateWindow();
    m_view->setFocus();
}

void HistoryWindow::removeChosen()
{
    std::vector<int> rows;
    for (const QModelIndex &index : m_view->selectionModel()->selectedIndexes())
        rows.push_back(index.row());
    if (rows.empty() && m_view->currentIndex().isValid())
        rows.push_back(m_view->currentIndex().row());
    // The newest first, so that the rows still to go keep their numbers.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    for (const int row : rows)
        m_list.removeScreen(row);
}

void HistoryWindow::updateButtons()
{
    m_save->setEnabled(m_view->currentIndex().isValid());
    m_saveAnimation->setEnabled(m_list.rowCount() > 0);
    m_clear->setEnabled(m_list.rowCount() > 0);
}

void HistoryWindow::clearHistory()
{
    if (m_list.rowCount() > 0 && m_askClear && m_askClear())
        m_list.clear();
}
