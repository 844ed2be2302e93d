#pragma once

#include "platform/UserFile.h"
#include "reports/ReportModel.h"

#include <QByteArray>
#include <QString>
#include <stdexcept>

class QPainter;
class QPagedPaintDevice;

namespace reports {

// A file that could not be written.
using ReportWriteError = platform::FileWriteError;

// A device the report could not be painted on (a printer that would not start).
class ReportPaintError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Paints one page of the layout onto a painter whose device has its own resolution.
void paintPage(QPainter& painter, const Layout& layout, int page);
// Paints every page, starting a new device page between them (printer, PDF writer). Throws
// ReportPaintError.
void paintAll(QPagedPaintDevice& device, const Layout& layout);

// The files written from the layout; each throws ReportWriteError.
void writePdf(const Layout& layout, const QString& path);
QByteArray rtfText(const Layout& layout);
void writeRtf(const Layout& layout, const QString& path);
// One sheet row per printed line; the columns follow the runs' left edges; numbers as numbers.
void writeXls(const Layout& layout, const QString& path);

} // namespace reports
