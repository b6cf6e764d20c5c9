// SPDX-License-Identifier: MIT
#pragma once

#include "file_fixtures.h"
#include "main_window.h"
#include "picture_menu.h"
#include "real_backends.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The real main window, shown, with a temporary folder of its own as the
// working folder and its configuration home (ports in config/corvane/ports).
// A test class derives from it next to QObject and calls these from its
// initTestCase, init and cleanup.
class WindowFixture
{
protected:
    static void keepDialogSettingsApart()
    {
        // Qt's file dialogs keep their own settings; here they go to a test location, not the user's.
        QStandardPaths::setTestModeEnabled(true);
    }

    // Check QTest::currentTestFailed() after it: a failure here ends only this function.
    void openWindow()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_previousFolder = QDir::currentPath();
        QDir::setCurrent(m_dir->path());
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("config/corvane/ports")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->path() + QStringLiteral("/config")));
        m_real = std::make_unique<RealBackends>();
        m_window = std::make_unique<MainWindow>(m_real->backends(), QStringLiteral("Corvane"));
        m_menu = m_window->pictureMenu();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void closeWindow()
    {
        m_menu = nullptr;
        m_window.reset();
        m_real.reset();
        QDir::setCurrent(m_previousFolder);
        removeTree(m_dir->path());
    }

    // The context menu's entry for that scale, "&3×".
    QAction *scaleEntry(int scale) const
    {
        for (QAction *entry : m_menu->entries().scale->actions()) {
            if (entry->text() == QStringLiteral("&%1×").arg(scale))
                return entry;
        }
        return nullptr;
    }

    void chooseScale(int scale)
    {
        QAction *entry = scaleEntry(scale);
        QVERIFY(entry);
        entry->trigger();
        QCOMPARE(m_menu->scale(), scale);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<RealBackends> m_real;
    std::unique_ptr<MainWindow> m_window;
    PictureMenu *m_menu = nullptr;

private:
    QString m_previousFolder;
};
