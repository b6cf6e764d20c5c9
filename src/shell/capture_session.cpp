// SPDX-License-Identifier: MIT
#include "capture_session.h"

#include "capture_progress.h"
#include "files.h"
#include "gif_recording.h"
#include "image_bitmap.h"
#include "numbered_name.h"
#include "picture_colours.h"
#include "picture_file.h"
#include "screen_capture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// Keeps a capture going from one screen to the next while a series, a recording or Keep receiving
// asks for it. capture() gives CaptureScreen a callback into screenDrawn(), which writes the
// screen wherever it is wanted and answers with goesOn(). The public stops emit cancelled() once
// nothing is left on; the private end functions only clear their state and signal that change, so
// endAll() never emits cancelled().
CaptureSession::CaptureSession(Files &files, QObject *parent)
    : QObject(parent)
    , m_files(files)
{
}

CaptureSession::~CaptureSession() = default;

void CaptureSession::startSeries(const QString &folder)
{
    // seriesOn() tests nothing but this string, so an empty folder leaves the series off.
    m_seriesFolder = folder;
    m_seriesNames.clear();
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
    // Without this, turning off what is already off would emit cancelled() when nothing is on.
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
    m_framesWritten = 0;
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
    // Let go before the signal, so that a slot asking recording() already gets false.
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

CaptureEnd CaptureSession::capture(ScreenKind kind, const std::string &portName, const CaptureContext &context,
                                   const std::function<int()> &scale)
{
    // The series and the recording take the screen received, not what the view drew of it.
    ScreenPlanes shownScreen{};
    // The copy differs only in show, which still calls the caller's own first. Its lambda refers
    // to shownScreen and context, so the copy must not be used after this call returns.
    CaptureContext keeping = context;
    keeping.show = [&context, &shownScreen](const ScreenPlanes &screen) {
        context.show(screen);
        shownScreen = screen;
    };
    // scale() is asked anew for each screen, so a series follows a scale changed between two of
    // them.
    const CaptureEnd end = CaptureScreen(kind, portName, keeping, [&] { return screenDrawn(shownScreen, scale()); });
    // After Drawn, whatever is still on stays on for the next capture.
    if (end != CaptureEnd::Drawn)
        endAll();
    return end;
}

bool CaptureSession::screenDrawn(const ScreenPlanes &screen, int scale)
{
    if (goesOn())
        emit screenTaken();
    try {
        if (seriesOn())
            saveToSeries(screen, scale);
        if (recording()) {
            // The scale isn't passed: a recording keeps the one startRecording() was given, while
            // the frame time is read for each frame.
            m_recording->add(screen, m_frameSeconds);
            emit written(QStringLiteral("Frame %1 written to %2")
                             .arg(++m_framesWritten)
                             .arg(QFileInfo(recordingFile()).fileName()));
        }
    } catch (...) {
        // A screen that can't be kept ends the capture, and all that kept it going.
        endAll();
        throw;
    }
    return goesOn();
}

void CaptureSession::saveToSeries(const ScreenPlanes &screen, int scale)
{
    const QDir folder(m_seriesFolder);
    // The series' own names count even where the folder no longer lists them.
    const QString name = NextNumberedName(folder.entryList(QDir::Files | QDir::Hidden) + m_seriesNames);
    const std::string path = QFile::encodeName(folder.filePath(name)).toStdString();
    ThrowUnlessWritten(m_files.writeWhole(path, EncodeScreen(screen, PictureFormat::Png, scale)), path);
    // Reached only after a successful write, since a failed one throws above.
    m_seriesNames << name;
    emit written(QStringLiteral("Saved %1").arg(name));
}
