// SPDX-License-Identifier: MIT
#include "capture_session.h"

#include "capture_progress.h"
#include "files.h"
#include "gif_animation.h"
#include "numbered_name.h"
#include "picture_colours.h"
#include "picture_file.h"

#include <QDir>
#include <QFile>

CaptureSession::CaptureSession(Files &files, QObject *parent)
    : QObject(parent)
    , m_files(files)
{
}

CaptureSession::~CaptureSession() = default;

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

void CaptureSession::startRecording(const QString &fileName, int scale)
{
    // Either kind of capture may follow: the table holds the four grays.
    m_animation = std::make_unique<GifAnimation>(FourGrayColours, scale);
    m_recordingFile = fileName;
    emit recordingChanged(true);
}

void CaptureSession::cancelRecording()
{
    endRecording();
    if (!goesOn())
        emit cancelled();
}

void CaptureSession::endRecording()
{
    if (!recording())
        return;
    m_animation.reset();
    m_recordingFile.clear();
    emit recordingChanged(false);
}

void CaptureSession::addToRecording(const ImageBitmap &picture)
{
    m_animation->addFrame(picture, m_frameSeconds);
    // Whole after every frame, beside its name and renamed over it: a crash
    // or a pulled cable loses at most the screen under way.
    const std::string name = QFile::encodeName(m_recordingFile).toStdString();
    ThrowUnlessWritten(m_files.writeWhole(name, m_animation->bytes()), name);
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
    endRecording();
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
        if (recording())
            addToRecording(picture);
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
