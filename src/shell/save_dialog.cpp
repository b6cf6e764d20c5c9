// SPDX-License-Identifier: MIT
#include "save_dialog.h"

#include "qt_modal.h"
#include "qt_settings_set_aside.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

namespace {

const QString PngFilter = QStringLiteral("PNG picture (*.png)");
const QString BmpFilter = QStringLiteral("BMP picture (*.bmp)");

PictureFormat formatOfFilter(const QString &filter)
{
    return filter == BmpFilter ? PictureFormat::Bmp : PictureFormat::Png;
}

QString suffixOf(PictureFormat format)
{
    return format == PictureFormat::Bmp ? QStringLiteral("bmp") : QStringLiteral("png");
}

} // namespace

PictureFormat PictureFormatForName(const QString &fileName, PictureFormat listed)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("png"))
        return PictureFormat::Png;
    if (suffix == QLatin1String("bmp"))
        return PictureFormat::Bmp;
    return listed;
}

SaveDialog::SaveDialog(QWidget *window, QtEventLoop &events)
    : m_window(window)
    , m_events(events)
{
}

SaveDialog::~SaveDialog()
{
    const QtSettingsSetAside setAside;
    m_dialog.reset();
}

QFileDialog &SaveDialog::fileDialog()
{
    if (m_dialog)
        return *m_dialog;
    m_dialog = std::make_unique<QFileDialog>(m_window);
    QFileDialog &dialog = *m_dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setWindowTitle(QStringLiteral("Save picture as"));
    dialog.setNameFilters({PngFilter, BmpFilter});
    dialog.setDefaultSuffix(suffixOf(PictureFormat::Png));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString &filter) { dialog.setDefaultSuffix(suffixOf(formatOfFilter(filter))); });
    return dialog;
}

QString SaveDialog::folder() const
{
    return m_lastFolder.isEmpty() ? QDir::currentPath() : m_lastFolder;
}

std::optional<PictureTarget> SaveDialog::execute(const QString &suggested)
{
    const QtSettingsSetAside setAside;
    QFileDialog &dialog = fileDialog();
    dialog.setDirectory(folder());
    dialog.selectFile(suggested);
    if (ExecModal(dialog, m_events) != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return std::nullopt;
    const QString &name = chosen.first();
    m_lastFolder = QFileInfo(name).absolutePath();
    return PictureTarget{QFile::encodeName(name).toStdString(),
                         PictureFormatForName(name, formatOfFilter(dialog.selectedNameFilter()))};
}
