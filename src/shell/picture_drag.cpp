// SPDX-License-Identifier: MIT
#include "picture_drag.h"

#include "files.h"
#include "image_bitmap.h"
#include "picture_file.h"

#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>

namespace {

// The drag folders that exit() would leave: it destroys no window.
std::mutex FoldersMutex;
// Paths are kept in the encoded form of QFile::encodeName, on insertion and erasure alike, so that
// a folder's destructor finds its own entry.
std::set<std::string> Folders;

void removeFoldersLeft()
{
    const std::lock_guard lock(FoldersMutex);
    for (const std::string &folder : Folders) {
        // With an error code, a folder that can't be removed is reported here instead of thrown,
        // and the loop goes on to the next.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    Folders.clear();
}

void removeAtExit(const std::string &folder)
{
    static std::once_flag registered;
    // One registration serves however many folders are added. It is made while Folders already
    // exists, so at exit the handler runs before Folders is destroyed.
    std::call_once(registered, [] { std::atexit(removeFoldersLeft); });
    const std::lock_guard lock(FoldersMutex);
    Folders.insert(folder);
}

} // namespace

DragFolder::DragFolder(Files &files)
    : m_files(files)
{
}

DragFolder::~DragFolder()
{
    // Only the entry is taken out here. The directory itself goes right after, when m_folder is
    // destroyed.
    if (m_folder) {
        const std::lock_guard lock(FoldersMutex);
        Folders.erase(QFile::encodeName(m_folder->path()).toStdString());
    }
}

std::unique_ptr<QMimeData> DragFolder::carry(const std::vector<std::uint8_t> &file, const QString &type,
                                             const QString &suffix, const QImage &image)
{
    auto data = std::make_unique<QMimeData>();
    if (!image.isNull())
        data->setImageData(image);
    // QByteArray copies the bytes, so the drag's data may outlive the caller's vector.
    data->setData(type, QByteArray(reinterpret_cast<const char *>(file.data()), static_cast<qsizetype>(file.size())));
    // The folder is made once and kept for later drags, even when making it failed: those drags
    // then carry the bytes and the image without a file.
    if (!m_folder) {
        m_folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/corvane-drag-XXXXXX"));
        if (m_folder->isValid())
            removeAtExit(QFile::encodeName(m_folder->path()).toStdString());
    }
    // A new name for each drag: a target may still be reading the last one.
    const QString name = m_folder->filePath(QStringLiteral("screen-%1.%2").arg(++m_drags).arg(suffix));
    // The URL is added only after the whole file is written, so a drop target isn't pointed at a
    // file that isn't there.
    if (m_folder->isValid() && m_files.writeWhole(QFile::encodeName(name).toStdString(), file).written())
        data->setUrls({QUrl::fromLocalFile(name)});
    return data;
}

QImage ScaledImage(const ImageBitmap &picture, int scale)
{
    const std::vector<std::uint8_t> rgb = ScaledRgb(picture, scale);
    const int width = ImageBitmap::Width * scale;
    const int height = ImageBitmap::Height * scale;
    // The line length is given because QImage otherwise expects lines padded to 4 bytes: 5 pixels
    // are 15 bytes here, not 16. The image only wraps the local buffer, so copy() must detach it
    // before the buffer goes.
    return QImage(rgb.data(), width, height, static_cast<qsizetype>(3) * width, QImage::Format_RGB888).copy();
}

// The picture and the screen are held by reference: a drag carries what they hold at that moment,
// and both must outlive this object.
PictureDrag::PictureDrag(QWidget &view, const ImageBitmap &picture, const std::optional<ScreenPlanes> &screen,
                         Files &files, std::function<int()> scale)
    : QObject(&view)
    , m_view(view)
    , m_picture(picture)
    , m_screen(screen)
    , m_scale(std::move(scale))
    , m_folder(files)
{
    view.installEventFilter(this);
}

std::unique_ptr<QMimeData> PictureDrag::dragData()
{
    // The scale is asked once, so that the PNG and the image data have the same size even though
    // they may come from different sources.
    const int scale = m_scale();
    const std::vector<std::uint8_t> png = m_screen ? EncodeScreen(*m_screen, PictureFormat::Png, scale)
                                                   : EncodePicture(m_picture, PictureFormat::Png, scale);
    return m_folder.carry(png, QStringLiteral("image/png"), QStringLiteral("png"), ScaledImage(m_picture, scale));
}

bool PictureDrag::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != &m_view)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // A press of another button clears the mark, so a left press followed by a right one
        // starts no drag.
        m_pressed = mouse->button() == Qt::LeftButton;
        m_pressedAt = mouse->position().toPoint();
        break;
    }
    case QEvent::MouseButtonRelease:
        m_pressed = false;
        break;
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // The distance is the sum of both directions: with a start distance of 10, 6 across and 4
        // down are enough.
        if (!m_pressed || !(mouse->buttons() & Qt::LeftButton)
            || (mouse->position().toPoint() - m_pressedAt).manhattanLength() < QApplication::startDragDistance())
            break;
        // Cleared before exec(), which returns when the drag is over, so that a further move
        // doesn't start a second drag from the same press.
        m_pressed = false;
        auto *drag = new QDrag(&m_view);
        // The QDrag takes ownership of the data, hence release(); Qt deletes the QDrag itself
        // after the drag.
        drag->setMimeData(dragData().release());
        drag->exec(Qt::CopyAction);
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
