// SPDX-License-Identifier: MIT
#include "command_error.h"
#include "fake_files.h"
#include "image_bitmap.h"
#include "image_export.h"
#include "picture_file.h"
#include "qt_png_encoder.h"

#include <QImage>
#include <QTest>

Q_DECLARE_METATYPE(PictureFormat)
Q_DECLARE_METATYPE(WriteOutcome)

namespace {

using Bytes = std::vector<std::uint8_t>;

// Every pixel its own colour, so that a swapped channel, a flipped row or a
// shifted column can't pass.
ImageBitmap distinctPicture()
{
    ImageBitmap bitmap;
    for (int y = 0; y < ImageBitmap::Height; ++y)
        for (int x = 0; x < ImageBitmap::Width; ++x)
            bitmap.setPixel(x, y,
                            {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y * 4),
                             static_cast<std::uint8_t>(255 - x - y)});
    return bitmap;
}

// The picture a decoder finds in the file, as rows of red, green, blue.
Bytes decoded(const Bytes &file, int &width, int &height)
{
    QImage image = QImage::fromData(file.data(), static_cast<int>(file.size()));
    if (image.isNull())
        return {};
    image = image.convertToFormat(QImage::Format_RGB888);
    width = image.width();
    height = image.height();
    Bytes rgb;
    for (int y = 0; y < height; ++y)
        rgb.insert(rgb.end(), image.constScanLine(y), image.constScanLine(y) + 3 * static_cast<qsizetype>(width));
    return rgb;
}

std::uint32_t number(const Bytes &file, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t k = 4; k-- > 0;)
        value = value << 8 | file[at + k];
    return value;
}

} // namespace

class TestPictureFile : public QObject
{
    Q_OBJECT

private slots:
    void formatForName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("bmpWithout"); // the type of a name without an extension
        QTest::addColumn<QString>("format");  // bmp, png or refused

        QTest::newRow(".png") << "/a/shot.png" << true << "png";
        QTest::newRow(".BMP, any letter case") << "/a/SHOT.BMP" << false << "bmp";
        QTest::newRow(".Png") << "shot.Png" << true << "png";
        QTest::newRow("no extension") << "shot" << true << "bmp";
        QTest::newRow("no extension, PNG wanted") << "shot" << false << "png";
        QTest::newRow("a dot in the folder only") << "/a.png/shot" << true << "bmp";
        QTest::newRow("a bare final dot") << "shot." << false << "png";
        QTest::newRow("a name that is an extension") << ".png" << true << "png";
        QTest::newRow(".jpg refused") << "/a/shot.jpg" << true << "refused";
        QTest::newRow("the last extension counts") << "shot.png.gz" << true << "refused";
        QTest::newRow("a longer extension") << "shot.pngx" << true << "refused";
    }
    void formatForName()
    {
        QFETCH(QString, name);
        QFETCH(bool, bmpWithout);
        QFETCH(QString, format);
        const std::optional<PictureFormat> found =
            PictureFormatForName(name.toStdString(), bmpWithout ? PictureFormat::Bmp : PictureFormat::Png);
        QCOMPARE(!found                         ? QStringLiteral("refused")
                 : *found == PictureFormat::Bmp ? QStringLiteral("bmp")
                                                : QStringLiteral("png"),
                 format);
    }

    void scaledPixels_data()
    {
        QTest::addColumn<int>("scale");
        QTest::newRow("1") << 1;
        QTest::newRow("2") << 2;
        QTest::newRow("3") << 3;
        QTest::newRow("16") << 16;
    }
    void scaledPixels()
    {
        QFETCH(int, scale);
        const ImageBitmap bitmap = distinctPicture();
        const Bytes rgb = ScaledRgb(bitmap, scale);
        const int width = ImageBitmap::Width * scale;
        QCOMPARE(rgb.size(), static_cast<std::size_t>(3 * width * ImageBitmap::Height * scale));
        for (int y = 0; y < ImageBitmap::Height * scale; ++y)
            for (int x = 0; x < width; ++x) {
                const std::size_t at =
                    3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x));
                const Rgb expected = bitmap.pixel(x / scale, y / scale);
                if (Rgb{rgb[at], rgb[at + 1], rgb[at + 2]} != expected)
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
            }
    }

    void scaleOutOfRange()
    {
        const ImageBitmap bitmap;
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, ScaledRgb(bitmap, 0));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, ScaledRgb(bitmap, 17));
    }

    void bmpAtScaleOneIsTheWindowsFile()
    {
        QtPngEncoder png;
        const ImageBitmap bitmap = distinctPicture();
        QCOMPARE(EncodePicture(bitmap, PictureFormat::Bmp, 1, png), EncodeBmp(bitmap));
    }

    void decodesToTheScaledPixels_data()
    {
        QTest::addColumn<PictureFormat>("format");
        QTest::addColumn<int>("scale");
        QTest::newRow("png 1") << PictureFormat::Png << 1;
        QTest::newRow("png 3") << PictureFormat::Png << 3;
        QTest::newRow("png 16") << PictureFormat::Png << 16;
        QTest::newRow("bmp 2") << PictureFormat::Bmp << 2;
        QTest::newRow("bmp 3, rows padded") << PictureFormat::Bmp << 3;
    }
    void decodesToTheScaledPixels()
    {
        QFETCH(PictureFormat, format);
        QFETCH(int, scale);
        QtPngEncoder png;
        const ImageBitmap bitmap = distinctPicture();
        const Bytes file = EncodePicture(bitmap, format, scale, png);
        int width = 0, height = 0;
        QCOMPARE(decoded(file, width, height), ScaledRgb(bitmap, scale));
        QCOMPARE(width, ImageBitmap::Width * scale);
        QCOMPARE(height, ImageBitmap::Height * scale);
        if (format == PictureFormat::Bmp) {
            QCOMPARE(file.size(), BmpFileBytes(width, height));
            QCOMPARE(number(file, 2), static_cast<std::uint32_t>(file.size()));
            QCOMPARE(number(file, 18), static_cast<std::uint32_t>(width));
            QCOMPARE(number(file, 22), static_cast<std::uint32_t>(height));
        }
    }

    void saveErrors_data()
    {
        QTest::addColumn<PictureFormat>("format");
        QTest::addColumn<int>("scale");
        QTest::addColumn<WriteOutcome>("outcome");
        QTest::addColumn<QString>("message");
        QTest::newRow("bmp written") << PictureFormat::Bmp << 1 << WriteOutcome::Written << QString();
        QTest::newRow("png written") << PictureFormat::Png << 2 << WriteOutcome::Written << QString();
        QTest::newRow("bmp can't create") << PictureFormat::Bmp << 1 << WriteOutcome::CannotCreate
                                          << QStringLiteral("Ne peut créer le fichier d/é.X");
        QTest::newRow("scaled bmp can't create") << PictureFormat::Bmp << 4 << WriteOutcome::CannotCreate
                                                 << QStringLiteral("Ne peut créer le fichier d/é.X");
        QTest::newRow("png short write") << PictureFormat::Png << 1 << WriteOutcome::ShortWrite
                                         << QStringLiteral("Erreur d'écriture dans le flux");
    }
    void saveErrors()
    {
        QFETCH(PictureFormat, format);
        QFETCH(int, scale);
        QFETCH(WriteOutcome, outcome);
        QFETCH(QString, message);
        FakeFiles files;
        QtPngEncoder png;
        const std::string name = "d/\xC3\xA9.X";
        files.writeOutcomes[name] = outcome;
        const ImageBitmap bitmap = distinctPicture();
        QString thrown;
        try {
            SavePictureToFile(bitmap, format, scale, name, files, png);
        } catch (const CommandError &error) {
            thrown = QString::fromStdString(error.what());
        }
        QCOMPARE(thrown, message);
        if (outcome == WriteOutcome::Written)
            QCOMPARE(files.content.at(name), EncodePicture(bitmap, format, scale, png));
        else
            QVERIFY(!files.content.contains(name));
    }
};

QTEST_APPLESS_MAIN(TestPictureFile)
#include "tst_picture_file.moc"
