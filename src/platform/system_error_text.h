// SPDX-License-Identifier: MIT
#pragma once

#include <cstring>
#include <string>

// The system's description of an errno value, in English whatever the locale.
inline std::string SystemErrorText(int error)
{
    const char *text = ::strerrordesc_np(error);
    return text != nullptr ? std::string(text) : "error " + std::to_string(error);
}
