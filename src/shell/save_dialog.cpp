// SPDX-License-Identifier: MIT
#include "save_dialog.h"

#include "qt_modal.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QMessageBox>
#include <QScrollBar>
#include <QStringList>
#include <QTreeView>

#include <algorithm>
#include <array>

namespace {

// In the order of the dialog's list, the first the default.
constexpr std::array<PictureFormat, 3> Listed{PictureFormat::Png, PictureFormat::Bmp, PictureFormat::Gif};

// Without the dot, which filterOf and choicesOf put in front themselves.
QString suffixOf(PictureFormat format)
{
    return QString::fromStdString(PictureSuffix(format));
}

// "PNG picture (*.png)"
QString filterOf(PictureFormat format)
{
    // listedFormat compares the selected filter with this same text, so each format's text has to
    // differ from the others'.
    return QStringLiteral("%1 picture (*.%2)").arg(QString::fromStdString(PictureFormatName(format)), suffixOf(format));
}

// ".png, .bmp ou .gif"
QString choicesOf(std::span<const PictureFormat> formats)
{
    QString choices;
    for (std::size_t i = 0; i < formats.size(); ++i) {
        // The last suffix is joined by the word, the earlier ones by commas; a single format gives
        // its suffix alone.
        if (i > 0)
            choices += i + 1 == formats.size() ? QStringLiteral(" ou ") : QStringLiteral(", ");
        choices += QLatin1Char('.') + suffixOf(formats[i]);
    }
    return choices;
}

} // namespace

// The formats are copied, so the span need not outlive the call, but it must not be empty: the
// first one is the default suffix and the fallback of listedFormat.
PictureTypeDialog::PictureTypeDialog(QWidget *parent, QtEventLoop &events, std::span<const PictureFormat> formats)
    : QFileDialog(parent)
    , m_events(events)
    , m_formats(formats.begin(), formats.end())
{
    // Qt's own dialog is needed for the child widgets looked up here and in fitColumns, and the
    // option has to be set before the dialog's other properties.
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    QStringList filters;
    for (const PictureFormat format : m_formats)
        filters << filterOf(format);
    setNameFilters(filters);
    setDefaultSuffix(suffixOf(m_formats.front()));
    // A name typed without a suffix takes that of the type listed: "screen" becomes "screen.bmp"
    // once BMP is selected.
    connect(this, &QFileDialog::filterSelected, this, [this] { setDefaultSuffix(suffixOf(listedFormat())); });
    // The columns are fitted after each folder has loaded, when there are entries to measure.
    if (const auto *files = findChild<QFileSystemModel *>())
        connect(files, &QFileSystemModel::directoryLoaded, this, &PictureTypeDialog::fitColumns);
}

void PictureTypeDialog::fitColumns()
{
    // Qt's dialog gives the size, type and date columns widths of its own,
    // which cut "289 bytes" to "289...tes": each as wide as what it shows,
    // and the dialog wide enough to show them beside the name.
    auto *tree = findChild<QTreeView *>(QStringLiteral("treeView"));
    if (tree == nullptr)
        return;
    // Starts at 1 to leave the name column's width alone.
    for (int column = 1; column < tree->header()->count(); ++column)
        tree->resizeColumnToContents(column);
    // The scroll bar counts even while hidden. With columns of 620 in all, a bar of 15 and a
    // viewport of 500, 135 are missing and the dialog grows by that; it is never made narrower.
    const int missing =
        tree->header()->length() + tree->verticalScrollBar()->sizeHint().width() - tree->viewport()->width();
    if (missing > 0)
        resize(width() + missing, height());
}

PictureFormat PictureTypeDialog::listedFormat() const
{
    const QString filter = selectedNameFilter();
    for (const PictureFormat format : m_formats)
        if (filter == filterOf(format))
            return format;
    return m_formats.front();
}

// Both accept and SaveDialog::execute ask here, so the name is judged alike before and after the
// dialog closes.
std::optional<PictureFormat> PictureTypeDialog::formatOf(const QString &name) const
{
    const std::optional<PictureFormat> format =
        PictureFormatForName(QFile::encodeName(name).toStdString(), listedFormat());
    // A format that is known but not offered is refused too, such as PNG in a dialog made for GIF
    // alone.
    if (!format || std::find(m_formats.begin(), m_formats.end(), *format) == m_formats.end())
        return std::nullopt;
    return format;
}

void PictureTypeDialog::accept()
{
    const QStringList chosen = selectedFiles();
    // A folder's name opens that folder, as in Qt's dialog.
    if (!chosen.isEmpty() && !QFileInfo(chosen.first()).isDir() && !formatOf(chosen.first())) {
        QMessageBox refusal(QMessageBox::Warning, windowTitle(),
                            QStringLiteral("Type d'image inconnu « .%1 » : choisissez %2.")
                                .arg(QFileInfo(chosen.first()).suffix(), choicesOf(m_formats)),
                            QMessageBox::Ok, this);
        ExecModal(refusal, m_events);
        // Returning without the base class's accept keeps the dialog open, so another name can be
        // given.
        return;
    }
    QFileDialog::accept();
}

SaveDialog::SaveDialog(QWidget *window, QtEventLoop &events)
    : m_events(events)
    , m_dialog([window, &events] {
        auto dialog = std::make_unique<PictureTypeDialog>(window, events, Listed);
        dialog->setWindowTitle(QStringLiteral("Save picture as"));
        return dialog;
    })
{
}

SaveDialog::~SaveDialog() = default;

QString SaveDialog::folder() const
{
    // The current directory is read at each call until a folder is remembered.
    return m_lastFolder.isEmpty() ? QDir::currentPath() : m_lastFolder;
}

std::optional<PictureTarget> SaveDialog::execute(const QString &suggested)
{
    return m_dialog.show([this, &suggested](PictureTypeDialog &dialog) -> std::optional<PictureTarget> {
        // The folder goes first, since a suggested name without a path is selected within the
        // folder shown.
        dialog.setDirectory(folder());
        dialog.selectFile(suggested);
        if (ExecModal(dialog, m_events) != QDialog::Accepted)
            return std::nullopt;
        const QStringList chosen = dialog.selectedFiles();
        if (chosen.isEmpty())
            return std::nullopt;
        const QString &name = chosen.first();
        // Remembered only after an accepted dialog, so cancelling leaves the previous folder in
        // place.
        m_lastFolder = QFileInfo(name).absolutePath();
        const std::optional<PictureFormat> format = dialog.formatOf(name);
        if (!format)
            return std::nullopt;
        return PictureTarget{QFile::encodeName(name).toStdString(), *format};
    });
}
