// Slide previews for the headless driver: starts the presentation renderer and writes the
// slide bitmaps and their thumbnails into a folder.
#pragma once

#include <string>

// Opens rebuiltPath (falling back on templatePath as the wizard does), exports every slide as
// an 800 x 600 bitmap into workDir (which must end in "/") and writes one PNG thumbnail per
// slide, "Slide<n>.png", into previewDir, together with a copy of each bitmap ("<j>.bmp", j from
// 0); previewDir must exist, and each of these files must be new there (an existing name is
// never overwritten nor followed, and counts as a failure). The running flag of the application object must be 1 (a 0 stops the export). Returns 0
// on success, 1 when no renderer could be started (LibreOffice missing), 2 when the export
// failed or stopped, 3 when a preview file could not be written.
int ExportPreviewsTo(const std::string& rebuiltPath, const std::string& templatePath,
                     const std::string& workDir, const std::string& previewDir);
