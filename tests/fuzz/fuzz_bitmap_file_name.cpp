// SPDX-License-Identifier: MIT
// Any name gives a name that ends with ".BMP" and keeps everything before the
// extension it replaced: an extension is a "." and what follows it in the last
// component, with no further "." there.
#include "screen_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string name(reinterpret_cast<const char *>(data), size);
    const std::string result = BitmapFileName(name);

    Require(result.ends_with(".BMP"));
    const std::string kept = result.substr(0, result.size() - 4);
    Require(name.starts_with(kept));
    const std::string replaced = name.substr(kept.size());
    if (replaced.empty()) {
        const std::size_t slash = name.find_last_of('/');
        const std::size_t lastStart = slash == std::string::npos ? 0 : slash + 1;
        Require(name.find('.', lastStart) == std::string::npos);
    } else {
        Require(replaced[0] == '.');
        Require(replaced.find_first_of("./", 1) == std::string::npos);
    }
    return 0;
}
