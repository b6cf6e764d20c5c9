// SPDX-License-Identifier: MIT
#pragma once

#include "open_dialog.h"
#include "qt_lazy_dialog.h"

#include <string>

class QFileDialog;
class QWidget;
class QtEventLoop;

// The open dialog on Qt's own file dialog, not the desktop's: it looks and behaves
// the same everywhere and can be driven by the keyboard in tests. One dialog
// lives as long as its window, so each showing starts in the folder last visited.
// It must be destroyed before that window.
class QtOpenDialog : public OpenDialog
{
public:
    QtOpenDialog(QWidget *window, QtEventLoop &events);
    ~QtOpenDialog() override;

    void setFileName(const std::string &name) override { m_fileName = name; }
    std::string fileName() const override { return m_fileName; }
    bool execute() override;

private:
    QtEventLoop &m_events;
    QtLazyDialog<QFileDialog> m_dialog;
    std::string m_fileName;
};
