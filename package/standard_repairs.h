// Standard-mode repairs of a rebuilt package: the slide count, the slide list of the kept
// "presentation.xml", its relationships, content-type overrides and the notes slides.
#pragma once

#include <string>

// Folders are given without a trailing "/"; D is the damaged package's "ppt" folder and T the
// template's.
int CountSlideFiles(std::string damagedPpt);
void RewriteSlideList(std::string templatePpt, int count);
void WritePresentationRels(std::string damagedPpt, int count);
int AppendContentTypeOverrides(int count, std::string contentTypesPath);
void FillNotesSlides(std::string damagedPpt, std::string templatePpt, int count);

// The rebuild pauses a second after reading and after rewriting "[Content_Types].xml". Tests
// and benchmarks replace the pause (and may record it); nullptr restores the real sleep.
using PackagePauseFn = void (*)(unsigned milliseconds);
PackagePauseFn SetPackagePause(PackagePauseFn pause);
void PackagePause(unsigned milliseconds);
