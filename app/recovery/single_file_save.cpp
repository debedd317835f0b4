// Save on the single-file road: each output is written to a temporary file made exclusively in
// its destination folder and moved to a free name, so nothing is ever replaced or half-written.
#include "app/recovery/single_file_save.h"

#include "app/recovery/recovery_results.h"
#include "platform/exclusive_file.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "platform/path_text.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kMaxAttempts = 10000;
// The most bytes a file name holds.
constexpr std::size_t kMaxNameBytes = NAME_MAX;
// What the temporary file beside a target adds to the target's name: "." before, "." and six
// characters after.
constexpr std::size_t kTemporaryNameExtra = 8;

struct Written {
    std::string path;  // empty when nothing was written
    int error = 0;     // errno of the failure
    int attempt = 0;   // the attempt whose name was taken
};

std::string ParentFolder(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

// head + tail, where whole characters (UTF-8) at the end of head make room for all of tail
// when both would not fit in limit bytes.
std::string Fitted(const std::string& head, const std::string& tail, std::size_t limit = kMaxNameBytes)
{
    if (head.size() + tail.size() <= limit)
        return head + tail;
    std::size_t cut = limit > tail.size() ? limit - tail.size() : 0;
    // The first byte left out may continue a character (10xxxxxx) of up to four bytes.
    for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(head[cut]) & 0xC0) == 0x80; ++back)
        --cut;
    return head.substr(0, cut) + tail;
}

// " (n)" from the second attempt on.
std::string Number(int attempt)
{
    return attempt <= 1 ? std::string() : " (" + std::to_string(attempt) + ")";
}

// The name with " (n)" before its extension from the second attempt on, fitted.
std::string Numbered(const std::string& stem, const std::string& extension, int attempt)
{
    return Fitted(stem, Number(attempt) + extension);
}

std::pair<std::string, std::string> SplitExtension(const std::string& name)
{
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return {name, ""};
    return {name.substr(0, dot), name.substr(dot)};
}

// Copies source into folder under the first name of nameFor(1), nameFor(2), ... that is free.
// The copy is put in place by a link that fails on a taken name, so nothing is ever replaced.
Written WriteNew(const std::string& source, const std::string& folder, const std::function<std::string(int)>& nameFor)
{
    ExclusiveFile file;
    const std::string temporaryFor = Fitted(nameFor(1), "", kMaxNameBytes - kTemporaryNameExtra);
    if (!file.CreateTemporaryBeside(Joined(folder, temporaryFor)) || !file.CopyFrom(source))
        return {{}, file.Error() != 0 ? file.Error() : EIO};
    for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
        const std::string target = Joined(folder, nameFor(attempt));
        if (file.LinkTo(target))
            return {target, 0, attempt};
        if (file.Error() != EEXIST)
            return {{}, file.Error()};
    }
    return {{}, EEXIST};
}

// A new folder beside the package: "<package name> images", numbered when that is taken. The
// package's name is "<stem>" then packageTail: where the whole would not fit, stem gives way.
Written MakeNewFolder(const std::string& folder, const std::string& stem, const std::string& packageTail)
{
    for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
        const std::string target = Joined(folder, Fitted(stem, packageTail + " images" + Number(attempt)));
        if (::mkdir(target.c_str(), 0777) == 0)
            return {target, 0, attempt};
        if (errno != EEXIST)
            return {{}, errno};
    }
    return {{}, EEXIST};
}

std::string RepairedSuffix(int attempt)
{
    return "_repaired" + Number(attempt);
}

std::string Reason(int error)
{
    return std::strerror(error);
}

SaveOutcome Notice(const SaveRequest& request, const std::string& text, SaveOutcome outcome = {})
{
    MessageBox(request.page, text, MB_ICONINFORMATION);
    return outcome;
}

}  // namespace

std::string RepairedFileName(const std::string& damagedName, int attempt)
{
    return Fitted(SplitExtension(damagedName).first, RepairedSuffix(attempt) + ".pptx");
}

std::string SaveDestination(const SaveRequest& request, const std::string& damagedPath, std::string& problem)
{
    const std::string destination =
        request.saveInOriginalFolder ? ParentFolder(damagedPath) : Trimmed(request.destinationFolder);
    std::error_code ec;
    if (destination.empty())
        problem = "Please select a destination folder to save the repaired file.";
    else if (destination.front() != '/')
        problem = "Please give the full path of the destination folder:\n" + destination;
    else if (!std::filesystem::is_directory(destination, ec))
        problem = "The destination folder does not exist:\n" + destination;
    else
        return destination;
    return {};
}

SaveOutcome WriteRecoveredFiles(const std::string& destination, bool saveImages, const std::string& damagedPath,
                                const RecoveryResults& results, std::string& text)
{
    const std::string damagedName = FileName(damagedPath);
    const Written written = WriteNew(results.Package(), destination,
                                     [&](int attempt) { return RepairedFileName(damagedName, attempt); });
    if (written.path.empty()) {
        text = "The repaired file could not be saved in " + destination + ":\n" + Reason(written.error) +
               "\n\nPlease select another destination folder.";
        return {};
    }

    SaveOutcome outcome;
    outcome.package = written.path;
    outcome.saved = true;
    text = "The repaired file was saved as:\n" + written.path;
    if (saveImages) {
        const std::vector<RecoveryResults::Image> images = results.Images();
        if (images.empty()) {
            text += "\n\nNo images were recovered, so no images were saved.";
        } else {
            const Written folder =
                MakeNewFolder(destination, SplitExtension(damagedName).first, RepairedSuffix(written.attempt));
            int error = folder.error;
            if (!folder.path.empty()) {
                outcome.imagesFolder = folder.path;
                for (const RecoveryResults::Image& image : images) {
                    const auto [stem, extension] = SplitExtension(image.name);
                    const auto nameFor = [&, stem = stem, extension = extension](int attempt) {
                        return Numbered(stem, extension, attempt);
                    };
                    const Written saved = WriteNew(image.path, folder.path, nameFor);
                    if (saved.path.empty())
                        error = saved.error;
                    else
                        ++outcome.imagesSaved;
                }
            }
            if (outcome.imagesSaved > 0)
                text += "\n\n" + std::to_string(outcome.imagesSaved) + " of " + std::to_string(images.size()) +
                        " recovered images were saved in:\n" + outcome.imagesFolder;
            if (error != 0) {
                outcome.saved = false;
                text += "\n\nThe recovered images could not all be saved in " + destination + ":\n" + Reason(error);
            }
        }
    }
    return outcome;
}

SaveOutcome SaveSingleFile(const SaveRequest& request, const std::string& damagedPath, const RecoveryResults& results)
{
    if (results.Package().empty())
        return Notice(request, "There is nothing to save: the recovery did not produce a repaired file.");
    std::string text;
    const std::string destination = SaveDestination(request, damagedPath, text);
    if (destination.empty())
        return Notice(request, text);
    const SaveOutcome outcome = WriteRecoveredFiles(destination, request.saveImages, damagedPath, results, text);
    return Notice(request, text, outcome);
}
