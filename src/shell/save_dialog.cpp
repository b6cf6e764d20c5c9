// SPDX-License-Identifier: MIT
#include "save_dialog.h"

#include "qt_modal.h"
#include "qt_settings_set_aside.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>

#include <array>

namespace {

// In the order of the dialog's list, the first the default.
constexpr std::array<PictureFormat, 3> Listed{PictureFormat::Png, PictureFormat::Bmp, PictureFormat::Gif};

QString suffixOf(PictureFormat format)
{
    return QString::fromStdString(PictureSuffix(format));
}

// "PNG picture (*.png)"
QString filterOf(PictureFormat format)
{
    return QStringLiteral("%1 picture (*.%2)").arg(QString::fromStdString(PictureFormatName(format)), suffixOf(format));
}

PictureFormat formatOfFilter(const QString &filter)
{
    for (const PictureFormat format : Listed)
        if (filter == filterOf(format))
            return format;
    return Listed.front();
}

std::optional<PictureFormat> formatOfName(const QString &name, const QString &filter)
{
    return PictureFormatForName(QFile::encodeName(name).toStdString(), formatOfFilter(filter));
}

} // namespace

PictureTypeDialog::PictureTypeDialog(QWidget *parent, QtEventLoop &events,
                                     std::function<bool(const QString &)> writable, QString choices)
    : QFileDialog(parent)
    , m_events(events)
    , m_writable(std::move(writable))
    , m_choices(std::move(choices))
{
}

void PictureTypeDialog::accept()
{
    const QStringList chosen = selectedFiles();
    // A folder's name opens that folder, as in Qt's dialog.
    if (!chosen.isEmpty() && !QFileInfo(chosen.first()).isDir() && !m_writable(chosen.first())) {
        QMessageBox refusal(QMessageBox::Warning, windowTitle(),
                            QStringLiteral("Type d'image inconnu « .%1 » : choisissez %2.")
                                .arg(QFileInfo(chosen.first()).suffix(), m_choices),
                            QMessageBox::Ok, this);
        ExecModal(refusal, m_events);
        return;
    }
    QFileDialog::accept();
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
    m_dialog = std::make_unique<PictureTypeDialog>(
        m_window, m_events,
        [this](const QString &name) { return formatOfName(name, m_dialog->selectedNameFilter()).has_value(); },
        QStringLiteral(".png, .bmp ou .gif"));
    QFileDialog &dialog = *m_dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setWindowTitle(QStringLiteral("Save picture as"));
    QStringList filters;
    for (const PictureFormat format : Listed)
        filters << filterOf(format);
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(suffixOf(Listed.front()));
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
    const std::optional<PictureFormat> format = formatOfName(name, dialog.selectedNameFilter());
    if (!format)
        return std::nullopt;
    return PictureTarget{QFile::encodeName(name).toStdString(), *format};
}
