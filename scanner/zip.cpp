// Signature scan and entry extraction of a damaged archive.
#include "scanner/zip.h"

Zip::Zip() = default;
Zip::~Zip() = default;
