// SPDX-License-Identifier: MIT
#pragma once

#include <QApplication>

#include <memory>

// Makes the application. Where Qt can't open a display (none is set, the X
// server is gone, a platform that won't load), Qt itself aborts with a core
// dump and a page about its plugins: the program ends instead with exit
// status 1 and one line naming the display it could not open.
std::unique_ptr<QApplication> StartApplication(int &argc, char **argv);
