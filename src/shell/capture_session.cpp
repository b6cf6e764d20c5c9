// SPDX-License-Identifier: MIT
#include "capture_session.h"

#include "capture_progress.h"
#include "files.h"
#include "gif_recording.h"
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
    m_recording =
        std::make_unique<GifRecording>(QFile::encodeName(fileName).toStdString(), FourGrayColours, scale, m_files);
    emit recordingChanged(true);
}

QString CaptureSession::recordingFile() const
{
    return m_recording ? QFile::decodeName(m_recording->fileName().c_str()) : QString();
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
    m_recording.reset();
    emit recordingChanged(false);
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

bool CaptureSession::screenDrawn(const ScreenPlanes &screen, int scale)
{
    try {
        if (seriesOn())
            saveToSeries(screen, scale);
        if (recording())
            m_recording->add(screen, m_frameSeconds);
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

void CaptureSession::saveToSeries(const ScreenPlanes &screen, int scale)
{
    const QDir folder(m_seriesFolder);
    const std::string name =
        QFile::encodeName(folder.filePath(NextNumberedName(folder.entryList(QDir::Files | QDir::Hidden))))
            .toStdString();
    ThrowUnlessWritten(m_files.writeWhole(name, EncodeScreen(screen, PictureFormat::Png, scale)), name);
}
