// SPDX-License-Identifier: MIT
#pragma once

class QDialog;
class QtEventLoop;

// What a modal window ends with when the program is ending: cancel.
inline constexpr int ModalCancelled = 2;

// Shows a modal window and waits until it ends, as every modal window of the
// program does: taking the quit request ends it with ModalCancelled, and once
// the quit request is taken a window is not shown at all.
int ExecModal(QDialog &dialog, QtEventLoop &events);
