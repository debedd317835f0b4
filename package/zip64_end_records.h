// The ZIP64 end records of a written package: minizip clamps the entry count of the end record
// at 65,535 and writes ZIP64 end records only for large offsets, so they are completed here.
#pragma once

#include <string>

// Completes the end of an archive that minizip has just closed (no archive comment). When it
// holds 65,535 entries or more and has no ZIP64 end records yet, the ZIP64 end record and its
// locator are put before the end record, whose count and fields then say "see ZIP64". An
// archive that needs nothing is left byte for byte as it is. False when the archive's end
// cannot be read or written (it is then no good package).
bool CompleteZip64EndRecords(const std::string& archivePath);
