// SPDX-License-Identifier: MIT
#pragma once

#include "qt_settings_set_aside.h"

#include <functional>
#include <memory>
#include <utility>

// A file dialog made when first shown and kept, hidden, between showings, so
// that each showing starts where the last left off. A program that never
// shows it never starts the dialog's file-system watcher. Qt's own settings
// are set aside while it is made, shown and destroyed (QtSettingsSetAside).
// It must be destroyed before the window it belongs to.
template <typename Dialog>
class QtLazyDialog
{
public:
    explicit QtLazyDialog(std::function<std::unique_ptr<Dialog>()> make)
        : m_make(std::move(make))
    {
    }
    ~QtLazyDialog()
    {
        const QtSettingsSetAside setAside;
        m_dialog.reset();
    }
    QtLazyDialog(const QtLazyDialog &) = delete;
    QtLazyDialog &operator=(const QtLazyDialog &) = delete;

    // What `showing` returns, given the dialog, made first where need be.
    template <typename Showing>
    auto show(Showing &&showing)
    {
        const QtSettingsSetAside setAside;
        if (!m_dialog)
            m_dialog = m_make();
        return std::forward<Showing>(showing)(*m_dialog);
    }

private:
    std::function<std::unique_ptr<Dialog>()> m_make;
    std::unique_ptr<Dialog> m_dialog;
};
