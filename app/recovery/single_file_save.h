// Save on the single-file road: writes the repaired package (and, when asked, the recovered
// images) that a recovery run kept into the folder the save page names, never over a file.
#pragma once

#include "app/recovery/save_request.h"

#include <string>

class RecoveryResults;

struct SaveOutcome {
    bool saved = false;          // everything asked for was written
    std::string package;         // the repaired package's path, when written
    std::string imagesFolder;    // the images' folder, when made
    int imagesSaved = 0;
};

// The repaired package's name for a damaged file's name: "Q3.pptx" gives "Q3_repaired.pptx",
// and attempt n > 1 gives "Q3_repaired (n).pptx". A name past the file system's 255 bytes loses
// whole characters at the end of the damaged file's stem.
std::string RepairedFileName(const std::string& damagedName, int attempt);

// The folder Save writes into: the damaged file's folder when the same-folder box is checked,
// else the edit box's folder. Empty, with the notice's text in problem, when it cannot be used.
std::string SaveDestination(const SaveRequest& request, const std::string& damagedPath, std::string& problem);

// Writes the repaired package that results keep (and, when asked, its images into a new folder
// beside it) into the destination, never over a file; text names what was written and where,
// or why nothing was.
SaveOutcome WriteRecoveredFiles(const std::string& destination, bool saveImages, const std::string& damagedPath,
                                const RecoveryResults& results, std::string& text);

// Saves results into the destination of the request: the damaged file's folder when the
// same-folder box is checked, else the edit box's folder. Every outcome ends with one notice
// (owner: the request's page) that names what was written and where, or why nothing was.
SaveOutcome SaveSingleFile(const SaveRequest& request, const std::string& damagedPath,
                           const RecoveryResults& results);
