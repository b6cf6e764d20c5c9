// SPDX-License-Identifier: MIT
// What the view draws over the picture while a session goes on and after a
// save: the indicator and the notice, scaled with the picture, never in the
// picture itself; and the indicator following the window's session.
#include "capture_session.h"
#include "helpers/window_fixture.h"
#include "image_bitmap.h"
#include "picture_view.h"
#include "session_indicator.h"

#include <QImage>
#include <QTest>

#include <vector>

namespace {

using Kind = SessionIndicator::Kind;

// An asymmetric picture, so that anything drawn over it shows.
void drawStripes(ImageBitmap &picture)
{
    for (int y = 0; y < ImageBitmap::Height; ++y)
        for (int x = 0; x < ImageBitmap::Width; ++x)
            picture.setPixel(x, y, (x / 3 + y / 2) % 2 != 0 ? Rgb{0, 0, 0} : Rgb{255, 255, 255});
}

std::vector<std::uint8_t> bytesOf(const ImageBitmap &picture)
{
    return {picture.rgbData(), picture.rgbData() + ImageBitmap::BytesPerLine * ImageBitmap::Height};
}

// The smallest rectangle holding every pixel that differs.
QRect changedArea(const QImage &before, const QImage &after)
{
    QRect area;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y))
                area |= QRect(x, y, 1, 1);
    return area;
}

} // namespace

class TestSessionFeedback : public QObject, private WindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { keepDialogSettingsApart(); }

    void indicatorText_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<int>("screens");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("recording") << Kind::Recording << 12 << qint64(34) << QString::fromUtf8("● REC 12 · 0:34");
        QTest::newRow("series at its start")
            << Kind::Series << 0 << qint64(0) << QString::fromUtf8("● SERIES 0 · 0:00");
        QTest::newRow("a minute less a second")
            << Kind::Receiving << 3 << qint64(59) << QString::fromUtf8("● LIVE 3 · 0:59");
        QTest::newRow("a minute") << Kind::Receiving << 3 << qint64(60) << QString::fromUtf8("● LIVE 3 · 1:00");
        QTest::newRow("past an hour") << Kind::Recording << 1000 << qint64(3725)
                                      << QString::fromUtf8("● REC 1000 · 1:02:05");
    }
    void indicatorText()
    {
        QFETCH(Kind, kind);
        QFETCH(int, screens);
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(SessionIndicator::Text(kind, screens, seconds), text);
    }

    // Each over the part of the picture it belongs to, a size that grows with
    // the picture, and nothing of it in the picture that is saved or copied.
    void drawnOverThePicture_data()
    {
        QTest::addColumn<bool>("notice");
        QTest::addColumn<QSize>("size");
        QTest::newRow("indicator at 3x") << false << QSize(393, 192);
        QTest::newRow("indicator at 6x") << false << QSize(786, 384);
        QTest::newRow("notice at 3x") << true << QSize(393, 192);
        QTest::newRow("notice at 6x") << true << QSize(786, 384);
    }
    void drawnOverThePicture()
    {
        QFETCH(bool, notice);
        QFETCH(QSize, size);
        PictureView view;
        drawStripes(view.picture());
        view.resize(size);
        const QImage plain = view.grab().toImage();
        const std::vector<std::uint8_t> picture = bytesOf(view.picture());
        if (notice)
            view.showNotice(QStringLiteral("Saved capture-0001.png"));
        else
            view.setIndicator(QString::fromUtf8("● REC 12 · 0:34"));
        const QImage over = view.grab().toImage();
        const QRect area = changedArea(plain, over);
        QVERIFY(!area.isEmpty());
        // Text a twelfth of the picture's height, in a box about half as high again.
        QVERIFY2(area.height() >= size.height() / 12 && area.height() <= size.height() / 5,
                 qPrintable(QStringLiteral("%1 high in %2").arg(area.height()).arg(size.height())));
        if (notice) {
            QVERIFY(area.top() > size.height() * 3 / 4);
            QVERIFY(qAbs(area.center().x() - size.width() / 2) <= 2);
        } else {
            QVERIFY(area.bottom() < size.height() / 4);
            QVERIFY(area.right() < size.width() && area.right() > size.width() * 9 / 10);
        }
        QCOMPARE(bytesOf(view.picture()), picture);
    }

    void noticeFades()
    {
        PictureView view;
        drawStripes(view.picture());
        view.resize(393, 192);
        const QImage plain = view.grab().toImage();
        view.showNotice(QStringLiteral("Saved a.png"));
        QCOMPARE(view.notice(), QStringLiteral("Saved a.png"));
        QTest::qWait(PictureView::NoticeMilliseconds / 2);
        QCOMPARE(view.notice(), QStringLiteral("Saved a.png"));
        QTRY_VERIFY_WITH_TIMEOUT(view.notice().isEmpty(),
                                 PictureView::NoticeMilliseconds + 3 * PictureView::FadeMilliseconds);
        QCOMPARE(view.grab().toImage(), plain);
    }

    // The window's indicator follows its session: on with Keep receiving,
    // the series or the recording, counting from 0, off when all end.
    void indicatorFollowsTheSession()
    {
        openWindow();
        if (QTest::currentTestFailed())
            return;
        CaptureSession &session = m_window->captureSession();
        PictureView &view = *m_window->pictureView();
        QCOMPARE(view.indicator(), QString());
        session.setKeepReceiving(true);
        QCOMPARE(view.indicator(), QString::fromUtf8("● LIVE 0 · 0:00"));
        session.startSeries(m_dir->path());
        QCOMPARE(view.indicator(), QString::fromUtf8("● SERIES 0 · 0:00"));
        emit session.screenTaken();
        QCOMPARE(view.indicator(), QString::fromUtf8("● SERIES 1 · 0:00"));
        session.cancelSeries();
        QCOMPARE(view.indicator(), QString::fromUtf8("● LIVE 1 · 0:00"));
        session.setKeepReceiving(false);
        QCOMPARE(view.indicator(), QString());
        session.setKeepReceiving(true);
        QCOMPARE(view.indicator(), QString::fromUtf8("● LIVE 0 · 0:00"));
        session.setKeepReceiving(false);
        closeWindow();
    }
};

QTEST_MAIN(TestSessionFeedback)
#include "tst_session_feedback.moc"
