// Standard-mode repairs of a rebuilt package: the slide count, the slide list of the kept
// "presentation.xml", its relationships, content-type overrides and the notes slides.
#pragma once

#include <string>
#include <vector>

// Folders are given without a trailing "/"; D is the damaged package's "ppt" folder and T the
// template's.
int CountSlideFiles(std::string damagedPpt);
void RewriteSlideList(std::string templatePpt, int count);
void WritePresentationRels(std::string damagedPpt, int count);
int AppendContentTypeOverrides(int count, std::string contentTypesPath);
void FillNotesSlides(std::string damagedPpt, std::string templatePpt, int count);

// The slide files "slide<n>.xml" of D + "/slides" are usually numbered 1 to count, and the
// relationships and overrides then name slide k for the k-th entry. A deck that lost a slide
// in the middle keeps slide files with a gap (1, 3): naming 1 and 2 would point at a missing
// part and drop slide 3. These name the k-th slide file in ascending order instead, which
// is the same text whenever the files are numbered 1 to count.
std::vector<int> SlideFileNumbers(const std::string& damagedPpt, int count);
void WritePresentationRels(std::string damagedPpt, const std::vector<int>& slideNumbers);
int AppendContentTypeOverrides(const std::vector<int>& slideNumbers, std::string contentTypesPath);

// The rebuild pauses a second after reading and after rewriting "[Content_Types].xml". Tests
// and benchmarks replace the pause (and may record it); nullptr restores the real sleep.
using PackagePauseFn = void (*)(unsigned milliseconds);
PackagePauseFn SetPackagePause(PackagePauseFn pause);
void PackagePause(unsigned milliseconds);
