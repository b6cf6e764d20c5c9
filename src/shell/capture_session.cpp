// SPDX-License-Identifier: MIT
#include "capture_session.h"

#include "capture_progress.h"
#include "numbered_name.h"
#include "picture_file.h"

#include <QDir>
#include <QFile>

CaptureSession::CaptureSession(Files &files, QObject *parent)
    : QObject(parent)
    , m_files(files)
{
}

void CaptureSession::startSeries(const QString &folder)
{
    m_seriesFolder = folder;
    emit seriesChanged(seriesOn());
}

void CaptureSession::cancelSeries()
{
    endSeries();
    emit cancelled();
}

void CaptureSession::endSeries()
{
    m_seriesFolder.clear();
    emit seriesChanged(false);
}

bool CaptureSession::continueAfter(CaptureEnd end, const ImageBitmap &picture, int scale)
{
    if (!seriesOn())
        return false;
    if (end != CaptureEnd::Drawn) {
        endSeries();
        return false;
    }
    saveToSeries(picture, scale);
    return true;
}

void CaptureSession::saveToSeries(const ImageBitmap &picture, int scale)
{
    const QDir folder(m_seriesFolder);
    const QString name = folder.filePath(NextNumberedName(folder.entryList(QDir::Files | QDir::Hidden)));
    try {
        SavePicture(picture, PictureFormat::Png, scale, QFile::encodeName(name).toStdString(), m_files);
    } catch (...) {
        // A series that can't write ends: the next capture would be lost too.
        endSeries();
        throw;
    }
}
