// The template presentation's package bytes, compiled into the program at build time from
// resources/template by tools/pack_template.
#pragma once

#include <cstddef>

// The package's bytes (a complete ZIP archive); *size receives their count when not null.
const unsigned char* TemplatePackageData(std::size_t* size);
