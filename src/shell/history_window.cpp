// SPDX-License-Identifier: MIT
#include "history_window.h"

#include "history_list.h"
#include "image_bitmap.h"
#include "picture_drag.h"
#include "picture_file.h"
#include "window_settings.h"

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QDrag>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Room for a thumbnail at 1× and three lines of text under it.
QSize ThumbnailCell(const QWidget &view)
{
    const int margin = 12;
    // The margin counts on both sides: a picture 131 wide gets a cell of 131 + 24 = 155. The
    // height follows the view's font, so the text lines fit at any font size.
    return {ImageBitmap::Width + 2 * margin, ImageBitmap::Height + 3 * view.fontMetrics().lineSpacing() + 2 * margin};
}

// Which window's drag a drop in the list is: another run's History may drag too.
const QString OwnDragType = QStringLiteral("application/x-corvane-history-drag");

// The process id tells runs apart and the address tells windows of one run apart. The address is
// only compared as text, never turned back into a pointer.
QByteArray OwnDragMark(const QObject *window)
{
    return QByteArray::number(QCoreApplication::applicationPid()) + ' '
           + QByteArray::number(reinterpret_cast<quintptr>(window));
}

// The list, with its drags and drops handed to the window, and a line where a
// drop would put the screens.
class HistoryView : public QListView
{
public:
    using QListView::QListView;

    // The window must set these three before the first drag: they are called without a check, and
    // an empty std::function throws.
    std::function<void()> startDragging;
    std::function<bool(const QMimeData &)> accepts;
    std::function<void(const QMimeData &, int)> drop;

    // The row the screens dropped at `point` go before: the first after it,
    // left to right along each line.
    int placeAt(QPoint point) const
    {
        const int rows = model()->rowCount();
        for (int row = 0; row < rows; ++row) {
            const QRect cell = visualRect(model()->index(row, 0));
            // The first test catches a point above this cell's line, such as one past the end of
            // the line before; the second, a point level with the cell but left of its middle.
            // With cells at 0 to 154 and 155 to 309, x = 100 is past the middle of the first (77)
            // and before that of the second (232), so the place is 1.
            if (cell.top() > point.y() || (cell.bottom() >= point.y() && cell.center().x() > point.x()))
                return row;
        }
        // Past the last cell the place is the row count, which moveScreensTo() takes as after the
        // last.
        return rows;
    }

protected:
    // Replaces the list's own drag, which would carry the model's data for the items; the window
    // builds the data itself.
    void startDrag(Qt::DropActions) override { startDragging(); }

    // Qt sends moves only after an accepted enter, so the enter has to pass the same test as the
    // moves.
    void dragEnterEvent(QDragEnterEvent *event) override { dragMoveEvent(event); }

    void dragMoveEvent(QDragMoveEvent *event) override
    {
        if (!accepts(*event->mimeData())) {
            event->ignore();
            return;
        }
        event->acceptProposedAction();
        showPlace(placeAt(event->position().toPoint()));
    }

    void dragLeaveEvent(QDragLeaveEvent *) override { showPlace(-1); }

    void dropEvent(QDropEvent *event) override
    {
        // No leave event follows a drop, so the line is taken away here, whether or not the drop
        // is accepted.
        showPlace(-1);
        if (!accepts(*event->mimeData())) {
            event->ignore();
            return;
        }
        event->acceptProposedAction();
        drop(*event->mimeData(), placeAt(event->position().toPoint()));
    }

    void paintEvent(QPaintEvent *event) override
    {
        // The list paints first, so that the line lies on top of the items.
        QListView::paintEvent(event);
        const int rows = model()->rowCount();
        if (m_place < 0 || rows == 0)
            return;
        // A place after the last row has no cell of its own, so the line goes to the right of the
        // last one: with 5 rows, place 5 is drawn right of row 4, place 2 left of row 2.
        const QRect cell = visualRect(model()->index(std::min(m_place, rows - 1), 0));
        const int x = m_place < rows ? cell.left() - 2 : cell.right() + 2;
        QPainter painter(viewport());
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawLine(x, cell.top(), x, cell.bottom());
    }

private:
    void showPlace(int place)
    {
        // Moves arrive with every small motion of the mouse; only a change of place is worth a
        // repaint.
        if (place == m_place)
            return;
        m_place = place;
        // The line is painted on the viewport, so that is what must be updated, not the view
        // around it.
        viewport()->update();
    }

    int m_place = -1; // where the drag under way would drop; -1: none
};

} // namespace

// The list is used by reference and must outlive the window. The show, copy, save and
// saveAnimation commands are called without a check, so the caller has to set them; only
// openFolder may be left empty.
HistoryWindow::HistoryWindow(HistoryList &list, HistoryCommands commands, QWidget *parent)
    : QDialog(parent)
    , m_list(list)
    , m_commands(std::move(commands))
{
    setWindowTitle(QStringLiteral("History"));
    setModal(false);

    // Held by its own type just long enough to set the hooks; the rest of the window knows it as
    // m_view.
    auto *view = new HistoryView(this);
    view->startDragging = [this] { startDragging(); };
    view->accepts = [this](const QMimeData &mime) { return isOwnDrag(mime); };
    view->drop = [this](const QMimeData &mime, int place) { dropAt(mime, place); };
    m_view = view;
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
    // setViewMode() and setMovement() also switch dragging and dropping, off for Static, so both
    // are turned on again only after those calls.
    m_view->setDragEnabled(true);
    m_view->viewport()->setAcceptDrops(true);
    // Sends the view's key events through eventFilter() before the view sees them.
    m_view->installEventFilter(this);

    m_save = new QPushButton(QStringLiteral("Save…"), this);
    m_saveAnimation = new QPushButton(QStringLiteral("Save as animation…"), this);
    m_frameTime = new QPushButton(QStringLiteral("Frame time…"), this);
    // Return belongs to the list: it shows the screen, never presses a button.
    for (QPushButton *button : {m_save, m_saveAnimation, m_frameTime}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    m_openFolder = new QPushButton(QStringLiteral("Open folder"), this);
    m_openFolder->setAutoDefault(false);
    connect(m_openFolder, &QPushButton::clicked, this, [this] {
        // The folder is asked for at each click, since it can change while the window lives.
        if (const QString folder = m_list.folder(); !folder.isEmpty() && m_commands.openFolder)
            m_commands.openFolder(folder);
        takeKeysBack();
    });

    m_clear = new QPushButton(QStringLiteral("Clear history"), this);
    m_clear->setAutoDefault(false);
    m_clear->setDefault(false);
    connect(m_clear, &QPushButton::clicked, this, [this] { clearHistory(); });

    m_hold = new QDoubleSpinBox(this);
    // One decimal matches holdLastMilliseconds(), which reads the value in whole tenths of a
    // second.
    m_hold->setDecimals(1);
    m_hold->setSingleStep(0.1);
    m_hold->setRange(0, WindowSettings::MaxHoldLastMilliseconds / 1000.0);
    m_hold->setSuffix(QStringLiteral(" s"));
    // 0 holds nothing: the last frame shows for its own time.
    m_hold->setSpecialValueText(QStringLiteral("Off"));
    m_hold->setAccessibleName(QStringLiteral("Hold the last frame"));
    auto *holdLabel = new QLabel(QStringLiteral("&Hold the last frame:"), this);
    holdLabel->setBuddy(m_hold);
    connect(m_hold, &QDoubleSpinBox::valueChanged, this, [this] { emit holdLastChanged(holdLastMilliseconds()); });

    m_previewTimer = new QTimer(this);
    // Each frame has its own time, so the timer fires once and advancePreview() starts it again
    // with the next frame's.
    m_previewTimer->setSingleShot(true);
    connect(m_previewTimer, &QTimer::timeout, this, [this] { advancePreview(); });

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_clear);
    buttons->addWidget(m_openFolder);
    buttons->addStretch();
    buttons->addWidget(holdLabel);
    buttons->addWidget(m_hold);
    buttons->addWidget(m_frameTime);
    buttons->addWidget(m_save);
    buttons->addWidget(m_saveAnimation);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_view);
    layout->addLayout(buttons);
    // With pictures 131 wide a cell is 155, so the window is 5 * 155 + 40 = 815 wide.
    const QSize cell = m_view->gridSize();
    // Five columns; as tall as three rows were before each thumbnail had its
    // own time under it, so that a place kept in the settings still fits.
    resize(5 * cell.width() + 40, 3 * (cell.height() - m_view->fontMetrics().lineSpacing()) + 60);

    connect(m_view, &QAbstractItemView::activated, this, [this] { showCurrent(); });
    connect(m_save, &QPushButton::clicked, this, [this] {
        saveCurrent();
        takeKeysBack();
    });
    connect(m_saveAnimation, &QPushButton::clicked, this, [this] {
        saveAnimation();
        takeKeysBack();
    });
    connect(m_frameTime, &QPushButton::clicked, this, [this] {
        chooseFrameTime();
        takeKeysBack();
    });
    // setModel() gives the view a new selection model, so this must come after it; a later
    // setModel() would leave the connection on the old one.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { updateButtons(); });
    connect(&m_list, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int, int last) {
        // A screen that arrives while the window is open comes into sight; in
        // an empty window the keys start from it.
        if (isVisible()) {
            const QModelIndex newest = m_list.index(last);
            // NoUpdate makes the screen current without selecting it. A selected screen would
            // narrow the animation to itself, while with none selected it holds them all.
            if (!m_view->currentIndex().isValid())
                m_view->selectionModel()->setCurrentIndex(newest, QItemSelectionModel::NoUpdate);
            m_view->scrollTo(newest);
        }
        updateButtons();
    });
    // Rows that go renumber the rest: a drag under way no longer knows its screens.
    connect(&m_list, &QAbstractItemModel::rowsRemoved, this, [this] {
        m_dragged.clear();
        updateButtons();
    });
    // The selection model empties itself on a reset without emitting currentChanged, so the
    // buttons need their update from here.
    connect(&m_list, &QAbstractItemModel::modelReset, this, [this] {
        m_dragged.clear();
        updateButtons();
    });
    // Nothing has been signalled yet, so the buttons get their first state here, once all of them
    // exist.
    updateButtons();
}

HistoryWindow::~HistoryWindow() = default;

// Without this call a drag carries only the window's own mark and can do no more than reorder the
// list. `scale` is called at each drag without a check, so it must not be empty.
void HistoryWindow::setDragOut(Files &files, std::function<int()> scale)
{
    m_dragFolder = std::make_unique<DragFolder>(files);
    m_dragScale = std::move(scale);
}

std::unique_ptr<QMimeData> HistoryWindow::dragData()
{
    // The rows are remembered here rather than written into the data: isOwnDrag() and dropAt()
    // rely on them until the drag ends.
    m_dragged = chosenRows();
    if (m_dragged.empty())
        return nullptr;
    std::unique_ptr<QMimeData> mime;
    if (m_dragFolder) {
        const int scale = m_dragScale();
        // One screen goes out as a PNG with its picture as an image beside it; several go as a
        // single GIF, with the same hold on the last frame as a saved animation, and an empty
        // image.
        if (m_dragged.size() == 1) {
            const ScreenPlanes &planes = m_list.planes(m_dragged.front());
            ImageBitmap picture;
            RenderPlanes(planes, picture);
            mime = m_dragFolder->carry(EncodeScreen(planes, PictureFormat::Png, scale), QStringLiteral("image/png"),
                                       QStringLiteral("png"), ScaledImage(picture, scale));
        } else {
            mime = m_dragFolder->carry(
                EncodeScreenAnimation(m_list.animationFrames(m_dragged, holdLastMilliseconds()), scale),
                QStringLiteral("image/gif"), QStringLiteral("gif"), QImage());
        }
    } else {
        mime = std::make_unique<QMimeData>();
    }
    // Added with or without a drag folder, since the list accepts a drop by this mark alone.
    mime->setData(OwnDragType, OwnDragMark(this));
    return mime;
}

bool HistoryWindow::isOwnDrag(const QMimeData &mime) const
{
    // The mark alone isn't enough: m_dragged is emptied when rows are removed or the list is
    // reset, and from then on the drag is refused. Data without the type gives an empty array,
    // which never equals the mark.
    return !m_dragged.empty() && mime.data(OwnDragType) == OwnDragMark(this);
}

void HistoryWindow::startDragging()
{
    std::unique_ptr<QMimeData> mime = dragData();
    if (!mime)
        return;
    auto *drag = new QDrag(m_view);
    // QDrag takes ownership of the data, hence release().
    drag->setMimeData(mime.release());
    drag->setPixmap(m_list.data(m_list.index(m_dragged.front()), Qt::DecorationRole)
                        .value<QIcon>()
                        .pixmap(QSize(ImageBitmap::Width, ImageBitmap::Height)));
    // Dropped anywhere but in the list, the screens stay where they are.
    drag->exec(Qt::CopyAction);
    // exec() returns once the drag is over, so a drop in the list has already been through
    // dropAt(). Clearing covers the drags that ended elsewhere or were cancelled.
    m_dragged.clear();
}

void HistoryWindow::dropAt(const QMimeData &mime, int place)
{
    if (!isOwnDrag(mime))
        return;
    m_list.moveScreensTo(m_dragged, place);
    // The move has renumbered the rows, so the remembered ones no longer name the same screens.
    m_dragged.clear();
    m_view->scrollTo(m_view->currentIndex());
}

void HistoryWindow::openWindow()
{
    // Giving the list a keeper emits no signal, so the Open folder button may be out of date until
    // now.
    updateButtons();
    // With no current screen the newest, in the last row, becomes current but not selected, so the
    // keys have a place to start and the animation still takes every screen.
    if (!m_view->currentIndex().isValid() && m_list.rowCount() > 0)
        m_view->selectionModel()->setCurrentIndex(m_list.index(m_list.rowCount() - 1), QItemSelectionModel::NoUpdate);
    m_view->scrollTo(m_view->currentIndex());
    show();
    raise();
    activateWindow();
    m_view->setFocus();
}

int HistoryWindow::holdLastMilliseconds() const
{
    // Rounds to whole tenths before scaling: 2.3 s becomes 23, then 2300 ms. Cutting off instead
    // could lose a tenth when the binary fraction falls just short.
    return static_cast<int>(std::lround(m_hold->value() * 10)) * 100;
}

void HistoryWindow::setHoldLastMilliseconds(int milliseconds)
{
    // Setting the value from outside must not come back as holdLastChanged, which is for changes
    // made in the box.
    const QSignalBlocker quiet(m_hold);
    m_hold->setValue(milliseconds / 1000.0);
}

// Unlike chosenRows(), this doesn't fall back to the current screen: an empty selection is passed
// on as it is, and the list then gives every screen.
std::vector<AnimationFrame> HistoryWindow::animationFrames() const
{
    std::vector<int> rows;
    for (const QModelIndex &index : m_view->selectionModel()->selectedIndexes())
        rows.push_back(index.row());
    return m_list.animationFrames(rows, holdLastMilliseconds());
}

bool HistoryWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Before the list's own keys: it would copy the text of the item on Ctrl+C.
    if (watched == m_view && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Qt first offers a key as ShortcutOverride; accepting that keeps a shortcut elsewhere
        // from taking it, and the key then arrives as KeyPress. Both pass through the same tests,
        // but only KeyPress acts, so nothing is done twice.
        const bool copy = key->matches(QKeySequence::Copy);
        const bool remove = key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier;
        // Shift gives + on many keyboards, and the keypad has its own.
        const bool plain = (key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == Qt::NoModifier;
        // The step is in milliseconds: + gives 100, - gives -100, and either one with Ctrl or Alt
        // gives 0, which leaves the key to the list.
        const int step = !plain ? 0 : key->key() == Qt::Key_Plus ? 100 : key->key() == Qt::Key_Minus ? -100 : 0;
        const bool undo = key->matches(QKeySequence::Undo);
        const bool play = key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier;
        // The keypad modifier is masked out because macOS sets it for the arrow keys too.
        const bool alt = (key->modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier;
        const int move = !alt ? 0 : key->key() == Qt::Key_Up ? -1 : key->key() == Qt::Key_Down ? 1 : 0;
        if (copy || remove || undo || play || move != 0 || step != 0) {
            event->accept();
            if (event->type() == QEvent::KeyPress) {
                if (copy) {
                    copyCurrent();
                } else if (remove) {
                    removeChosen();
                } else if (play) {
                    if (previewing())
                        stopPreview();
                    else
                        startPreview();
                } else if (undo) {
                    undoLast();
                } else if (move != 0) {
                    m_list.moveScreens(chosenRows(), move);
                    m_view->scrollTo(m_view->currentIndex());
                } else {
                    m_list.stepFrameMilliseconds(chosenRows(), step);
                }
            }
            // Returning true stops the event here, so the list doesn't act on the key as well.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void HistoryWindow::undoLast()
{
    // Empty both when there was nothing to undo and when the step was a move or a change of time;
    // in either case the selection stays as it is.
    const std::vector<int> back = m_list.undo();
    if (back.empty())
        return;
    // The screens brought back are the selection again, the first current.
    QItemSelection selection;
    for (const int row : back)
        selection.select(m_list.index(row), m_list.index(row));
    // The current index is set without touching the selection, which the next call then replaces
    // in one go.
    m_view->selectionModel()->setCurrentIndex(m_list.index(back.front()), QItemSelectionModel::NoUpdate);
    m_view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    m_view->scrollTo(m_view->currentIndex());
}

void HistoryWindow::startPreview()
{
    // What the animation would be now: later edits don't change it under way.
    m_preview = animationFrames();
    m_previewAt = 0;
    if (m_preview.empty())
        return;
    m_commands.show(m_preview.front().planes);
    m_previewTimer->start(m_preview.front().milliseconds);
}

void HistoryWindow::stopPreview()
{
    // The frames go along with the timer: advancePreview() takes an empty list as a stopped
    // preview.
    m_previewTimer->stop();
    m_preview.clear();
}

void HistoryWindow::advancePreview()
{
    // Also keeps the remainder below from dividing by zero. With 3 frames the index runs 0, 1, 2,
    // 0; a single frame follows itself.
    if (m_preview.empty())
        return;
    // Round and round, as the GIF loops.
    m_previewAt = (m_previewAt + 1) % m_preview.size();
    const AnimationFrame &frame = m_preview[m_previewAt];
    m_commands.show(frame.planes);
    m_previewTimer->start(frame.milliseconds);
}

void HistoryWindow::hideEvent(QHideEvent *event)
{
    // A hide comes with closing and with Escape alike, so the preview never goes on showing frames
    // behind a closed window.
    stopPreview();
    // What was done in the window is undone only while it is open.
    m_list.forgetUndo();
    QDialog::hideEvent(event);
}

void HistoryWindow::showCurrent()
{
    // Showing, copying and saving work on the one current screen, however many are selected.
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
    // The list gives no frames only when it has no screens, and then no save is started.
    const std::vector<AnimationFrame> frames = animationFrames();
    if (!frames.empty())
        m_commands.saveAnimation(frames);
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

// The rows to act on: the selected ones, else the current one, else none. They come in the
// selection's own order, not sorted by row.
std::vector<int> HistoryWindow::chosenRows() const
{
    std::vector<int> rows;
    for (const QModelIndex &index : m_view->selectionModel()->selectedIndexes())
        rows.push_back(index.row());
    if (rows.empty() && m_view->currentIndex().isValid())
        rows.push_back(m_view->currentIndex().row());
    return rows;
}

void HistoryWindow::chooseFrameTime()
{
    const std::vector<int> rows = chosenRows();
    if (rows.empty())
        return;
    // The question starts from the current screen's time, or the first chosen one's when none is
    // current, but the answer goes to all the chosen rows.
    const int current = m_view->currentIndex().isValid() ? m_view->currentIndex().row() : rows.front();
    if (const std::optional<int> milliseconds = askFrameTime(m_list.frameMilliseconds(current)))
        m_list.setFrameMilliseconds(rows, *milliseconds);
}

std::optional<int> HistoryWindow::askFrameTime(int milliseconds)
{
    // When set, this function answers in place of the dialog, and its result is passed on
    // unrounded.
    if (m_askFrameTime)
        return m_askFrameTime(milliseconds);
    // On Cancel getDouble() returns the value it started with, so only this flag tells a cancelled
    // question from an unchanged time.
    bool chosen = false;
    const double seconds = QInputDialog::getDouble(
        this, QStringLiteral("Frame time"), QStringLiteral("Seconds each chosen screen is shown:"),
        milliseconds / 1000.0, HistoryList::MinFrameMilliseconds / 1000.0, HistoryList::MaxFrameMilliseconds / 1000.0,
        1, &chosen, Qt::WindowFlags(), 0.1);
    if (!chosen)
        return std::nullopt;
    // In whole tenths, as in holdLastMilliseconds(): 1.5 s becomes 15, then 1500 ms.
    return static_cast<int>(std::lround(seconds * 10)) * 100;
}

void HistoryWindow::removeChosen()
{
    // Removes without asking, since undoLast() can bring the screens back while the window is
    // open.
    m_list.removeScreens(chosenRows());
}

void HistoryWindow::updateButtons()
{
    // Save and Frame time need a current screen; the animation and Clear need only a screen in the
    // list. No signal tells of a new folder, so openWindow() calls this too.
    m_save->setEnabled(m_view->currentIndex().isValid());
    m_saveAnimation->setEnabled(m_list.rowCount() > 0);
    m_frameTime->setEnabled(m_view->currentIndex().isValid());
    m_clear->setEnabled(m_list.rowCount() > 0);
    m_openFolder->setEnabled(!m_list.folder().isEmpty());
}

void HistoryWindow::clearHistory()
{
    // Clearing also forgets the undo steps, so it has to be confirmed: without m_askClear nothing
    // is cleared, and an empty list raises no question.
    if (m_list.rowCount() > 0 && m_askClear && m_askClear())
        m_list.clear();
}
