// Save on the single-file road: each output is written to a temporary file made exclusively in
// its destination folder and moved to a free name, so nothing is ever replaced or half-written.
#include "app/single_file_save.h"

#include "app/recovery_results.h"
#include "platform/exclusive_file.h"
#include "platform/file_system.h"
#include "platform/message_box.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Caps the numbered names tried for one output: once 10000 names are all taken, WriteNew and
// MakeNewFolder give up with EEXIST.
constexpr int kMaxAttempts = 10000;

// Result of one write: callers test path.empty() for failure and then read error.
struct Written {
    std::string path;  // empty when nothing was written
    int error = 0;     // errno of the failure
};

// Strips spaces, tabs, CR and LF from both ends, so "  /home/a \n" gives "/home/a". Text of only
// such characters gives empty, which SaveDestination reports as no folder chosen.
std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::string FileName(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "/data/deck.pptx" gives "/data". A file in the root (slash at 0) gives "/". A path with no slash
// gives empty, which SaveDestination rejects.
std::string ParentFolder(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Joined(const std::string& folder, const std::string& name)
{
    // Adds a separator only when folder lacks one, so "/" and "x" give "/x" rather than "//x".
    // folder must be non-empty, as its last character is read.
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The name with " (n)" before its extension from the second attempt on.
std::string Numbered(const std::string& stem, const std::string& extension, int attempt)
{
    // Numbered("deck_repaired", ".pptx", 3) gives "deck_repaired (3).pptx"; attempt 1 gives
    // "deck_repaired.pptx".
    return attempt <= 1 ? stem + extension : stem + " (" + std::to_string(attempt) + ")" + extension;
}

std::pair<std::string, std::string> SplitExtension(const std::string& name)
{
    const auto dot = name.rfind('.');
    // A name with no dot, or only a leading one such as ".hidden", keeps all of it as the stem.
    // "a.b.png" splits into "a.b" and ".png".
    if (dot == std::string::npos || dot == 0)
        return {name, ""};
    return {name.substr(0, dot), name.substr(dot)};
}

// Copies source into folder under the first name of nameFor(1), nameFor(2), ... that is free.
// The copy is put in place by a link that fails on a taken name, so nothing is ever replaced.
Written WriteNew(const std::string& source, const std::string& folder, const std::function<std::string(int)>& nameFor)
{
    ExclusiveFile file;
    // The temporary file is made beside the first candidate, so it sits in the destination folder
    // and every later link stays inside it. A failed create or copy reports the file's errno, or
    // EIO when it gives none.
    if (!file.CreateTemporaryBeside(Joined(folder, nameFor(1))) || !file.CopyFrom(source))
        return {{}, file.Error() != 0 ? file.Error() : EIO};
    // The whole copy already exists before any link, so a name only ever appears complete. EEXIST
    // moves on to the next number; any other error stops the loop.
    for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
        const std::string target = Joined(folder, nameFor(attempt));
        if (file.LinkTo(target))
            return {target, 0};
        if (file.Error() != EEXIST)
            return {{}, file.Error()};
    }
    return {{}, EEXIST};
}

// A new folder beside the package: "<package name> images", numbered when that is taken.
Written MakeNewFolder(const std::string& folder, const std::string& stem)
{
    // mkdir fails with EEXIST on any taken name, file or folder, so the next number is tried:
    // "deck images", then "deck images (2)".
    for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
        const std::string target = Joined(folder, Numbered(stem + " images", "", attempt));
        if (::mkdir(target.c_str(), 0777) == 0)
            return {target, 0};
        if (errno != EEXIST)
            return {{}, errno};
    }
    return {{}, EEXIST};
}

std::string Reason(int error)
{
    return std::strerror(error);
}

// Early failures pass no outcome, so they return a default SaveOutcome.
SaveOutcome Notice(const SaveRequest& request, const std::string& text, SaveOutcome outcome = {})
{
    MessageBox(request.page, text, MB_ICONINFORMATION);
    return outcome;
}

}  // namespace

std::string RepairedFileName(const std::string& damagedName, int attempt)
{
    const auto [stem, extension] = SplitExtension(damagedName);
    (void)extension;
    // The damaged file's extension is dropped and ".pptx" is always used: "talk.ppt" at attempt 2
    // gives "talk_repaired (2).pptx".
    return Numbered(stem + "_repaired", ".pptx", attempt);
}

std::string SaveDestination(const SaveRequest& request, const std::string& damagedPath, std::string& problem)
{
    // Returns the folder, or empty with problem set. The folder must be absolute and an existing
    // directory.
    const std::string destination =
        request.saveInOriginalFolder ? ParentFolder(damagedPath) : Trimmed(request.destinationFolder);
    // The error_code overload keeps is_directory from throwing; a failed check counts as no
    // directory.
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
    // When the package is not written, no images are tried and the outcome stays default.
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
            // The images folder follows the name actually written, so "deck_repaired (2).pptx"
            // leads to "deck_repaired (2) images".
            const Written folder = MakeNewFolder(destination, SplitExtension(FileName(written.path)).first);
            // Holds the folder's failure, or else the last failed image's errno; each later image
            // failure overwrites an earlier one.
            int error = folder.error;
            if (!folder.path.empty()) {
                outcome.imagesFolder = folder.path;
                for (const RecoveryResults::Image& image : images) {
                    const auto [stem, extension] = SplitExtension(image.name);
                    // The init-captures copy stem and extension into the lambda.
                    const auto nameFor = [&, stem = stem, extension = extension](int attempt) {
                        return Numbered(stem, extension, attempt);
                    };
                    // Each image is copied into the new folder and numbered when its name clashes:
                    // a second "img.png" becomes "img (2).png".
                    const Written saved = WriteNew(image.path, folder.path, nameFor);
                    if (saved.path.empty())
                        error = saved.error;
                    else
                        ++outcome.imagesSaved;
                }
            }
            // Reads, for example, "3 of 5 recovered images were saved in:", and only when at least
            // one was saved.
            if (outcome.imagesSaved > 0)
                text += "\n\n" + std::to_string(outcome.imagesSaved) + " of " + std::to_string(images.size()) +
                        " recovered images were saved in:\n" + outcome.imagesFolder;
            if (error != 0) {
                // Any image failure clears saved, though the package was written and
                // outcome.package still holds its path.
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
    // text carries the destination problem here, and on success the result lines below.
    const std::string destination = SaveDestination(request, damagedPath, text);
    if (destination.empty())
        return Notice(request, text);
    const SaveOutcome outcome = WriteRecoveredFiles(destination, request.saveImages, damagedPath, results, text);
    return Notice(request, text, outcome);
}
