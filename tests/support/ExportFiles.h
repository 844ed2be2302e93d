#pragma once

#include <QByteArray>
#include <QString>

// Reads back the report files the program writes, as strictly as the programs that open them.

// The text of a PDF file, page after page (pdftotext), each page ended by a form feed, ligatures as
// their letters; with `layout`, each line as printed, columns side by side. Throws when the file
// cannot be read.
QString pdfText(const QString& path, bool layout = false);

// Throws, naming each fault, unless the RTF text is one balanced group opened by "{\rtf1" whose
// control words take whole numbers only (a locale's "24,5" would be read as "24" and a text ",5").
void checkRtf(const QByteArray& rtf);
