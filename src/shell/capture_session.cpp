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
    if (!goesOn())
        emit cancelled();
}

void CaptureSession::setKeepReceiving(bool on)
{
    if (on == m_keepReceiving)
        return;
    m_keepReceiving = on;
    emit keepReceivingChanged(on);
    if (!goesOn())
        emit cancelled();
}

void CaptureSession::endSeries()
{
    if (!seriesOn())
        return;
    m_seriesFolder.clear();
    emit seriesChanged(false);
}

void CaptureSession::endAll()
{
    endSeries();
    if (m_keepReceiving) {
        m_keepReceiving = false;
        emit keepReceivingChanged(false);
    }
}

bool CaptureSession::screenDrawn(const ImageBitmap &picture, int scale)
{
    try {
        if (seriesOn())
            saveToSeries(picture, scale);
    } catch (...) {
        // A screen that can't be kept ends the capture, and all that kept it going.
        endAll();
        throw;
    }
    return goesOn();
}

void CaptureSession::captureEnded(CaptureEnd end)
{
    if (end != CaptureEnd::Drawn)
        endAll();
}

void CaptureSession::saveToSeries(const ImageBitmap &picture, int scale)
{
    const QDir folder(m_seriesFolder);
    const QString name = folder.filePath(NextNumberedName(folder.entryList(QDir::Files | QDir::Hidden)));
    SavePicture(picture, PictureFormat::Png, scale, QFile::encodeName(name).toStdString(), m_files);
}
