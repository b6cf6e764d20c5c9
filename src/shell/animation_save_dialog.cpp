// SPDX-License-Identifier: MIT
#include "animation_save_dialog.h"

#include "event_loop.h"
#include "picture_file.h"
#include "qt_modal.h"
#include "qt_settings_set_aside.h"
#include "save_dialog.h"

#include <QFile>
#include <QProgressDialog>

#include <array>

// Asks where a GIF goes, then tells how far its writing has come. The chooser runs Qt's dialog
// modally and hands back the picked name in the file system's encoding, or nothing. The progress
// object decides once, in its constructor, whether the save is long enough for a box, and its call
// operator goes by whether m_box exists.
std::optional<std::string> ChooseAnimationFile(QWidget *window, QtEventLoop &events, const QString &title,
                                               const QString &folder, const QString &suggested)
{
    const QtSettingsSetAside setAside;
    static constexpr std::array<PictureFormat, 1> Gif{PictureFormat::Gif};
    PictureTypeDialog dialog(window, events, Gif);
    dialog.setWindowTitle(title);
    dialog.setDirectory(folder);
    dialog.setNameFilter(QStringLiteral("GIF animation (*.gif)"));
    dialog.selectFile(suggested);
    if (ExecModal(dialog, events) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return QFile::encodeName(dialog.selectedFiles().first()).toStdString();
}

AnimationSaveProgress::AnimationSaveProgress(QWidget *window, EventLoop &events, std::size_t screens, int scale)
    : m_events(events)
{
    // The work grows with the square of the scale: 100 screens at 8× come to exactly LongSave and
    // get the box, 99 don't.
    const std::size_t pixels = screens * static_cast<std::size_t>(scale * scale) * ScreenPixels;
    if (pixels < LongSave)
        return;
    m_box = std::make_unique<QProgressDialog>(QStringLiteral("Saving the animation…"), QStringLiteral("Cancel"), 0,
                                              static_cast<int>(screens), window);
    m_box->setWindowTitle(QStringLiteral("Save as animation"));
    m_box->setWindowModality(Qt::ApplicationModal);
    m_box->setMinimumDuration(0);
    // Otherwise Qt would reset and hide the box by itself once the last screen is reached.
    m_box->setAutoReset(false);
    m_box->show();
    m_events.processPendingEvents();
}

AnimationSaveProgress::~AnimationSaveProgress() = default;

bool AnimationSaveProgress::operator()(std::size_t done, std::size_t total)
{
    static_cast<void>(total);
    if (!m_box)
        return true;
    // A modal box handles the waiting events as it moves: the windows repaint
    // and Cancel is taken.
    m_box->setValue(static_cast<int>(done));
    return !m_box->wasCanceled() && !m_events.quitRequested();
}
