#pragma once

#include <QString>
#include <string>

// What reads and writes archives with libarchive (five more libraries beneath it) lives in a module
// of its own (kormid_archive, beside the wire library), loaded when first used through
// platform::loadModuleFunction: the program's start loads none of them.

// Unpacks every entry of the archive at `archivePath` into the working folder, refusing entries
// that leave it. Returns false with the reason in `error` (the step that failed and libarchive's
// words) when the archive cannot be read or an entry cannot be written.
extern "C" bool kormidExtractArchive(const char* archivePath, std::string* error);
using ExtractArchive = bool (*)(const char* archivePath, std::string* error);

// Sets `cut` to the first XML part of the zip package at `path` that is not whole, to "" when all
// are, or to what the package reader says of a package it cannot read.
extern "C" void kormidFindCutPart(const QString& path, QString* cut);
using FindCutPart = void (*)(const QString& path, QString* cut);
