/*
 * Shows a laid-out report in a Qt print preview and prints it or saves it to a file. The
 * constructor takes the layout over and it stays constant, so preview, printing and file writers
 * all work from the same pages. One QPrinter serves both the preview and the print dialog. Saving
 * runs from the dialog through savedPath, which settles the extension, to saveAs, which picks the
 * writer by it.
 */
#include "reports/ReportPreview.h"

#include "app/u_WriteFailure.h"
#include "app/u_dmApp.h"
#include "platform/MessageBoxes.h"
#include "reports/ReportOutput.h"

#include <QFileDialog>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace reports {

ReportPreview::ReportPreview(Layout layout, QWidget* parent)
    : QWidget(parent)
    , m_layout(std::move(layout))
    , m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setObjectName(u"TQRStandardPreview"_s);
    setWindowTitle(m_layout.title);
    setAttribute(Qt::WA_DeleteOnClose);
    m_printer->setPageLayout(QPageLayout(
        QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    // Full page puts the painter's origin at the corner of the paper instead of the printable
    // area.
    m_printer->setFullPage(true);
    m_printer->setDocName(m_layout.title);

    auto* bar = new QToolBar(this);
    m_view = new QPrintPreviewWidget(m_printer.get(), this);
    // Runs whenever the widget rebuilds its preview. The printer already stands on its first page,
    // so newPage comes only before later ones: three pages need two calls.
    connect(m_view, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* printer) {
        QPainter painter(printer);
        for (size_t i = 0; i < m_layout.pages.size(); ++i) {
            if (i > 0)
                printer->newPage();
            paintPage(painter, m_layout, int(i));
        }
    });
    bar->addAction(u"Tisk"_s, this, &ReportPreview::print);
    bar->addAction(u"Uložit"_s, this, &ReportPreview::save);
    bar->addSeparator();
    bar->addAction(u"První"_s, this, [this] {
        m_view->setCurrentPage(1);
        updatePageLabel();
    });
    bar->addAction(u"Předchozí"_s, this, [this] {
        // The widget counts pages from 1 and ignores a number out of range, so this does nothing
        // on the first page.
        m_view->setCurrentPage(m_view->currentPage() - 1);
        updatePageLabel();
    });
    bar->addAction(u"Další"_s, this, [this] {
        m_view->setCurrentPage(m_view->currentPage() + 1);
        updatePageLabel();
    });
    bar->addAction(u"Poslední"_s, this, [this] {
        m_view->setCurrentPage(m_view->pageCount());
        updatePageLabel();
    });
    bar->addSeparator();
    bar->addAction(u"Zvětšit"_s, m_view, [this] { m_view->zoomIn(); });
    bar->addAction(u"Zmenšit"_s, m_view, [this] { m_view->zoomOut(); });
    bar->addAction(u"100 %"_s, m_view, [this] { m_view->setZoomFactor(1.0); });
    m_pageLabel = new QLabel(this);
    bar->addWidget(m_pageLabel);

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(bar);
    box->addWidget(m_view, 1);
    m_view->setZoomMode(QPrintPreviewWidget::CustomZoom);
    m_view->setZoomFactor(1.0);
    m_view->updatePreview();
    // Connected only once the label exists, because the slot dereferences it. The first preview is
    // built by then, so the call below fills the label.
    connect(m_view, &QPrintPreviewWidget::previewChanged, this, &ReportPreview::updatePageLabel);
    updatePageLabel();
    resize(900, 700);
}

// Defined here because the header only forward declares QPrinter, and unique_ptr needs the
// complete type to delete it.
ReportPreview::~ReportPreview() = default;

void ReportPreview::updatePageLabel()
{
    m_pageLabel->setText(u"  Strana %1 z %2"_s.arg(m_view->currentPage()).arg(m_layout.pages.size()));
}

void ReportPreview::print()
{
    // The dialog puts the user's choices into the same printer that paintAll then paints on.
    QPrintDialog dialog(m_printer.get(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    try {
        paintAll(*m_printer, m_layout);
    } catch (const ReportPaintError&) {
        logCaught(this, u"print"_s);
        platform::MessageBoxes::error(u"Sestavu nelze vytisknout."_s);
    }
}

bool ReportPreview::saveAs(const QString& path)
{
    try {
        if (path.endsWith(u".pdf"_s, Qt::CaseInsensitive))
            writePdf(m_layout, path);
        else if (path.endsWith(u".rtf"_s, Qt::CaseInsensitive))
            writeRtf(m_layout, path);
        else
            writeXls(m_layout, path);
        return true;
    } catch (const platform::FileWriteError& e) {
        // ReportWriteError is an alias of this type, so a writer's failure ends here; other
        // exceptions fall to the next handler.
        showWriteFailure(this, u"saveAs"_s, e);
        return false;
    } catch (const std::exception&) {
        logCaught(this, u"saveAs"_s);
        return false;
    }
}

namespace {

// The save dialog's filters, the default first, each with the extension it writes.
struct SaveFormat {
    QString filter;
    QString suffix;
};
const std::vector<SaveFormat>& saveFormats()
{
    static const std::vector<SaveFormat> formats = { { u"Excel (*.xlsx)"_s, u".xlsx"_s },
        { u"PDF (*.pdf)"_s, u".pdf"_s }, { u"RTF (*.rtf)"_s, u".rtf"_s } };
    return formats;
}

} // namespace

QString ReportPreview::savedPath(const QString& typed, const QString& filter)
{
    const std::vector<SaveFormat>& formats = saveFormats();
    for (const SaveFormat& f : formats) {
        if (typed.endsWith(f.suffix, Qt::CaseInsensitive))
            return typed;
    }
    const auto chosen = std::find_if(
        formats.begin(), formats.end(), [&](const SaveFormat& f) { return f.filter == filter; });
    // With the RTF filter "report.v2" becomes "report.v2.rtf", while "a.PDF" was returned above
    // unchanged under any filter. A filter not in the list gets .xlsx, the first format's
    // extension.
    return typed + (chosen != formats.end() ? chosen->suffix : formats.front().suffix);
}

void ReportPreview::save()
{
    QStringList filters;
    for (const SaveFormat& f : saveFormats())
        filters << f.filter;
    QFileDialog dialog(this, u"Uložit do souboru"_s, QString(), filters.join(u";;"_s));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.selectNameFilter(filters.front());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    saveAs(savedPath(dialog.selectedFiles().first(), dialog.selectedNameFilter()));
}

} // namespace reports

reports::ReportPreview* kormidMakeReportPreview(reports::Layout* layout)
{
    // The pointer must not be null, and the caller's layout is left moved from.
    return new reports::ReportPreview(std::move(*layout));
}
