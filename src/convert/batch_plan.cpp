// SPDX-License-Identifier: MIT
#include "batch_plan.h"

#include "files.h"
#include "ordered_runner.h"
#include "screen_file.h"

#include <map>
#include <tuple>

namespace {

// One spelling of a path for comparing names: no "." parts, no repeated or
// final slashes. ".." is kept, since it may lead through a link anywhere.
std::string normalised(const std::string &path)
{
    std::string result = path.starts_with('/') ? "/" : "";
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        if (!part.empty() && part != ".") {
            if (!result.empty() && !result.ends_with('/'))
                result += '/';
            result += part;
        }
        start = end + 1;
    }
    return result.empty() ? "." : result;
}

// What tells two pictures' names apart: the existing file a name leads to;
// else its folder's identity and its own name; else, in a folder that isn't
// there, its spelling.
enum class KeyKind { File, InFolder, Spelling };
using OutputKey = std::tuple<KeyKind, FileIdentity, std::string>;

// A link is keyed by where it leads, so that a link to nothing yet that
// another picture of the batch will make is a second name of that picture.
// `folders` keeps the identities of the folders looked up, by their spelling.
OutputKey outputKey(Files &files, const WriteTarget &output,
                    std::map<std::string, std::optional<FileIdentity>> &folders)
{
    if (output.file)
        return {KeyKind::File, *output.file, {}};
    const std::string folder = FolderOf(output.path);
    auto where = folders.find(folder);
    if (where == folders.end())
        where = folders.emplace(folder, files.identity(folder)).first;
    if (where->second)
        return {KeyKind::InFolder, *where->second, output.path.substr(output.path.rfind('/') + 1)};
    return {KeyKind::Spelling, {}, normalised(output.path)};
}

} // namespace

std::string PictureFileName(const std::string &source, const BatchSettings &settings)
{
    std::string name = BitmapFileName(source);
    if (settings.format != PictureFormat::Bmp)
        name.replace(name.size() - 3, 3, PictureFormatName(settings.format));
    if (settings.outputDir.empty())
        return name;
    const std::size_t slash = name.rfind('/');
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    return settings.outputDir.ends_with('/') ? settings.outputDir + base : settings.outputDir + '/' + base;
}

BatchPlan PlanBatch(const std::vector<std::string> &sources, const BatchSettings &settings, Files &files, unsigned jobs)
{
    const std::string format = PictureFormatName(settings.format);
    const std::size_t total = sources.size();
    BatchPlan plan;
    plan.outputs.resize(total);
    plan.refusals.resize(total);
    std::vector<std::optional<FileIdentity>> sourceFiles(total);
    std::vector<WriteTarget> targets(total);
    ForEachIndex(total, jobs, [&](std::size_t i) {
        plan.outputs[i] = PictureFileName(sources[i], settings);
        sourceFiles[i] = files.identity(sources[i]);
        targets[i] = files.writeTarget(plan.outputs[i]);
    });

    for (std::size_t i = 0; i < total; ++i) {
        if (sources[i] == plan.outputs[i] || (sourceFiles[i] && sourceFiles[i] == targets[i].file))
            plan.refusals[i] = SourceAsOutputError(plan.outputs[i], format);
    }
    std::map<FileIdentity, std::size_t> read;
    for (std::size_t i = 0; i < total; ++i) {
        if (!plan.refusals[i] && sourceFiles[i])
            read.try_emplace(*sourceFiles[i], i);
    }
    std::map<std::string, std::optional<FileIdentity>> folders;
    std::map<OutputKey, std::size_t> claimed;
    for (std::size_t i = 0; i < total; ++i) {
        if (plan.refusals[i])
            continue;
        const auto source = targets[i].file ? read.find(*targets[i].file) : read.end();
        if (source != read.end()) {
            plan.refusals[i] = CommandError("Le fichier " + format + " %s remplacerait le fichier source %s",
                                            {plan.outputs[i], sources[source->second]});
            continue;
        }
        const auto [claimer, isNew] = claimed.try_emplace(outputKey(files, targets[i], folders), i);
        if (!isNew)
            plan.refusals[i] = CommandError("Le fichier " + format + " %s serait aussi écrit pour %s",
                                            {plan.outputs[i], sources[claimer->second]});
    }
    return plan;
}
