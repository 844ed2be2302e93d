#pragma once

#include "toolkit/u_RegisterDecl.h"

#include <QString>
#include <optional>
#include <vector>

// The eleven kinds of a project's accounting documents as registers on the project card: one
// declaration each, built from one table of their differences (columns, titles, the card's
// fields), and the overview of all kinds together.
namespace economy {

struct EcoKind {
    QString infix; // Con: the stem of the kind's component and action names
    QString code; // CON: the kind in the import queue
    QString page; // the tab page's caption
    // The column that marks a row that came from an import: ID_DOC not 0, or HASH_MD5 not blank.
    QString importMark;
    registers::Declaration declaration;
};

// In the order of the economy tab's pages.
const std::vector<EcoKind>& ecoKinds();
// A kind's place in ecoKinds(), for the lists kept beside it; nothing for an unknown infix.
std::optional<size_t> ecoKindIndex(const QString& infix);
// Null for an unknown infix.
const EcoKind* ecoKind(const QString& infix);
// The overview of every kind's documents: read only, in the server's order.
const registers::Declaration& ecoOverview();

// Whether a row (its columns through `value`) came from an import.
bool importedRow(const EcoKind& kind, const registers::Values& value);

// A new document's year (and month and day, where the kind has them) from this day; the user
// may change them. Without it a new document could never be saved.
void presetDocumentDate(platform::DataSet& row, const QDate& today);
// The year, month and day of a document's row, when it has them, must make a real date.
std::optional<registers::Invalid> checkDocumentDate(const platform::DataSet& row);

} // namespace economy
