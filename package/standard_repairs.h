// Standard-mode repairs of a rebuilt package: the slide count, the slide list of the kept
// "presentation.xml", its relationships, content-type overrides and the notes slides.
#pragma once

#include <string>
#include <vector>

// Folders are given without a trailing "/"; D is the damaged package's "ppt" folder and T the
// template's. A file that cannot be opened is skipped; a write that fails after its file was
// opened throws FileException, since it leaves a part cut short. WritePresentationRels makes
// D's "_rels" folder when it is missing; AppendContentTypeOverrides leaves out the lines of
// parts that the file declares already.
int CountSlideFiles(std::string damagedPpt);
void RewriteSlideList(std::string templatePpt, int count);
void WritePresentationRels(std::string damagedPpt, int count);
int AppendContentTypeOverrides(int count, std::string contentTypesPath);
void FillNotesSlides(std::string damagedPpt, std::string templatePpt, int count);

// The template's presentation part is 4:3. The slide size (with its type) and the notes size
// of D's own presentation part, each where it can be read, take the place of the template's in
// T's, so that a 16:9 or custom deck keeps its shape; otherwise the template's stand.
void CarrySlideSize(std::string damagedPpt, std::string templatePpt);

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
