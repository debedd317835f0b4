// Names inside the work folder: the fixed names a run uses there, and the name of the folder
// that receives the damaged package's entries.
#pragma once

#include <string>

// The work folder's own name, under the user's temporary folder. GetWorkDir uses it only when it
// is a real folder of this user's own; when a link, a file or another user's folder stands there,
// it is left alone and the work folder is a private folder "tmp45DF-" + six random characters
// beside it, made once and kept for the life of the process.
inline constexpr char kWorkFolderName[] = "tmp45DF";
// The template package, the folder where the rebuilt tree is assembled, and the rebuilt package.
inline constexpr char kTemplatePackageName[] = "Sample.pptx";
inline constexpr char kTemplateFolderName[] = "Sample pptx";
inline constexpr char kRebuiltPackageName[] = "Rep_file.pptx";

// The name of the damaged-package folder in the work folder, for a damaged file's name as
// GetFileNameFromPath gives it. Normally the name itself (Q3.pptx gives a folder Q3.pptx). A name
// that would coincide with one of the fixed names above, with a slide bitmap ("0.bmp", "12.bmp"),
// or with the work folder or its parent ("", ".", ".."), compared without regard to ASCII case,
// gets "Damaged " put in front of it, so "Sample.pptx" gives "Damaged Sample.pptx". No fixed name
// starts with "Damaged ", so the result is always a folder of its own. The recovery run composes
// the damaged-package folder as work folder + this name.
std::string DamagedPackageFolderName(const std::string& fileName);
