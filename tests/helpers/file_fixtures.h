// SPDX-License-Identifier: MIT
#pragma once

// File-system set-ups the file tests share: a small tmpfs of their own (full
// disk, read-only mount) and running a file operation as the user nobody. Both
// need root; where they can't be had, the reason says why.

#include <QByteArray>
#include <QByteArrayList>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <dirent.h>
#include <ftw.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

// A tmpfs mounted on a folder for the length of a test.
class TmpfsMount
{
public:
    TmpfsMount(const QString &folder, const QString &options)
        : m_folder(QFile::encodeName(folder))
    {
        if (::geteuid() != 0) {
            m_reason = QStringLiteral("mounting a tmpfs needs root");
            return;
        }
        if (::mount("tmpfs", m_folder.constData(), "tmpfs", 0, options.toLatin1().constData()) != 0) {
            m_reason = QStringLiteral("can't mount a tmpfs here: ") + QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        m_mounted = true;
    }
    ~TmpfsMount()
    {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    TmpfsMount(const TmpfsMount &) = delete;
    TmpfsMount &operator=(const TmpfsMount &) = delete;

    bool mounted() const { return m_mounted; }
    const QString &reason() const { return m_reason; }

    bool makeReadOnly()
    {
        return ::mount("tmpfs", m_folder.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    QByteArray m_folder;
    bool m_mounted = false;
    QString m_reason;
};

// Runs `program arguments` as nobody; the output, or a null string with the reason.
inline QString runAsNobody(const QString &program, const QStringList &arguments, QString &reason)
{
    if (::geteuid() != 0) {
        reason = QStringLiteral("switching to the user nobody needs root");
        return {};
    }
    QProcess process;
    process.start(QStringLiteral("setpriv"),
                  QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                              QStringLiteral("--clear-groups"), program}
                      + arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        reason = QStringLiteral("setpriv could not run the probe as nobody: ")
                 + QString::fromLocal8Bit(process.readAllStandardError());
        return {};
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// The names in a folder as bytes, hidden ones included, sorted. (QDir would
// drop names that aren't valid UTF-8.)
inline QByteArrayList namesIn(const QString &folder)
{
    QByteArrayList names;
    if (DIR *listing = ::opendir(QFile::encodeName(folder).constData())) {
        while (const dirent *entry = ::readdir(listing)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names.append(name);
        }
        ::closedir(listing);
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline std::string bytesOf(const QString &name)
{
    return QFile::encodeName(name).toStdString();
}

// A new temporary folder that the user `nobody` may enter and list, so that a
// probe run as that user reaches the files a test puts there.
inline std::unique_ptr<QTemporaryDir> NewScratchFolder()
{
    auto folder = std::make_unique<QTemporaryDir>();
    if (folder->isValid())
        QFile::setPermissions(folder->path(), QFile::permissions(folder->path()) | QFile::ExeOther | QFile::ReadOther);
    return folder;
}

// Removes a folder and all in it, whatever bytes its names hold.
inline void removeTree(const QString &folder)
{
    const auto remove = [](const char *path, const struct stat *, int, struct FTW *) { return ::remove(path); };
    ::nftw(QFile::encodeName(folder).constData(), remove, 16, FTW_DEPTH | FTW_PHYS);
}
