#pragma once

#include "reports/ReportModel.h"

#include <QWidget>
#include <memory>

class QPrinter;
class QPrintPreviewWidget;
class QLabel;

namespace reports {

// The preview of one laid-out report: pages at 100 %, paging, print and save as XLS (the
// default), PDF or RTF. Whatever produced the report may be made a child of the preview, so
// that closing the preview frees it.
class ReportPreview : public QWidget {
    Q_OBJECT
public:
    explicit ReportPreview(Layout layout, QWidget* parent = nullptr);
    ~ReportPreview() override;

    const Layout& layout() const { return m_layout; }
    QPrintPreviewWidget* view() const { return m_view; }

    void print();
    // Writes the file; the format follows the extension (.pdf, .rtf, otherwise XLS). Failures
    // are shown, never taken for a success; returns whether it was written.
    bool saveAs(const QString& path);
    // Asks for the file in the save dialog and writes it.
    void save();
    // The file that a name typed in the save dialog with a filter chosen there writes: an
    // extension of one of the offered formats chooses the format; without one, the filter's
    // extension is added.
    static QString savedPath(const QString& typed, const QString& filter);

private:
    void updatePageLabel();

    const Layout m_layout;
    std::unique_ptr<QPrinter> m_printer;
    QPrintPreviewWidget* m_view = nullptr;
    QLabel* m_pageLabel = nullptr;
};

} // namespace reports

// The preview, with Qt's print support beneath it, is a module of its own (kormid_print, beside the
// wire library) that the windows load through platform::loadModuleFunction when the first preview is
// made: the program's start loads no print support. Makes the preview of `layout`, taking what it
// holds; the caller owns the preview, which has no parent and frees itself when closed.
extern "C" reports::ReportPreview* kormidMakeReportPreview(reports::Layout* layout);
using MakeReportPreview = reports::ReportPreview* (*)(reports::Layout* layout);
