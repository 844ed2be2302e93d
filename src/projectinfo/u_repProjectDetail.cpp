/*
 * Takes a project version from the command to an open preview in a fixed order: print module,
 * section choice, read, layout, window. The section choice goes through one replaceable function
 * shared by the whole process, which by default runs the dialog. Only a missing print module stops
 * the run; a server error returned by the read is reported and the preview still opens. Ownership
 * ends with the preview, which becomes the report's parent.
 */
#include "projectinfo/u_repProjectDetail.h"

#include "app/u_dmAppSession.h"
#include "platform/LoadableModule.h"
#include "platform/MessageBoxes.h"
#include "platform/ScreenCursor.h"
#include "reports/ReportPreview.h"
#include "server/u_globalFunctions.h"

#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Returned by reference so that setSectionChooser can overwrite the stored function. The default
// ignores the result of exec(), because the dialog's reject() does nothing and the boxes can be
// read once it closes.
std::function<TProjectDetailSections(QWidget*)>& chooser()
{
    static std::function<TProjectDetailSections(QWidget*)> c = [](QWidget* owner) {
        TdlgProjectDetailBand dialog(owner);
        dialog.exec();
        return dialog.sections();
    };
    return c;
}

// Loaded with the first preview; a module that cannot be loaded is tried again by the next.
MakeReportPreview previewMaker()
{
    static MakeReportPreview make = nullptr;
    if (!make)
        make = platform::loadModuleFunction<MakeReportPreview>(
            KORMID_PRINT_MODULE, "kormidMakeReportPreview", "the print module");
    return make;
}

} // namespace

// With only the title hint set the window gets no close button, which fits the empty reject():
// "Zobrazit" is the way out.
TdlgProjectDetailBand::TdlgProjectDetailBand(QWidget* Owner)
    : QDialog(Owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(u"dlgProjectDetailBand"_s);
    setWindowTitle(u"Seznam zobrazených informací"_s);
    setModal(true);
    const QStringList captions
        = { u"1. Identifikační údaje"_s, u"2. Detailní informace o projektu"_s, u"3. Personální obsazení"_s,
              u"4. Zařazení projektu dle Strategického plánu rozvoje"_s, u"5. Harmonogram projektu"_s,
              u"6. Rozpočet projektu"_s, u"7. Dokumenty k projektu"_s, u"8. Veřejná podpora - De minimis"_s,
              u"9. Rozhodnutí RM / ZM  k projektu"_s, u"10. Stanoviska"_s, u"11. Monitorovací indikátory"_s };
    auto* box = new QVBoxLayout(this);
    // Captions, boxes and sections are matched by position alone, so a new section must take the
    // same place in all three. Object names count from 1: checks[0] is chkchb1.
    for (int i = 0; i < 11; ++i) {
        checks[size_t(i)] = new QCheckBox(captions[i], this);
        checks[size_t(i)]->setObjectName(u"chkchb%1"_s.arg(i + 1));
        checks[size_t(i)]->setChecked(true);
        box->addWidget(checks[size_t(i)]);
    }
    auto* show = new QPushButton(u"Zobrazit"_s, this);
    show->setObjectName(u"btnShow"_s);
    show->setDefault(true);
    connect(show, &QPushButton::clicked, this, &QDialog::accept);
    box->addWidget(show, 0, Qt::AlignRight);
}

TProjectDetailSections TdlgProjectDetailBand::sections() const
{
    TProjectDetailSections out {};
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = checks[i]->isChecked();
    return out;
}

void TrepProjectDetail::setSectionChooser(std::function<TProjectDetailSections(QWidget* owner)> c)
{
    chooser() = std::move(c);
}

TrepProjectDetail::TrepProjectDetail(qint64 ID, qint64 IDVer)
    : _iIDProject(ID)
    , _iIDVersion(IDVer)
    , m_tables(std::make_unique<TProjectDetailTables>())
{
    setObjectName(u"repProjectDetail"_s);
}

TrepProjectDetail* TrepProjectDetail::Execute(TdmAppSession& app, qint64 ID, qint64 IDVer, QWidget* owner)
{
    // Before anything is asked or read: without the module there is nothing to show them in.
    MakeReportPreview makePreview = nullptr;
    try {
        makePreview = previewMaker();
    } catch (const std::runtime_error&) {
        app.AddToLogCaught(TLogSource(u"TrepProjectDetail"_s), u"Execute"_s);
        platform::MessageBoxes::error(u"Náhled sestavy nelze zobrazit, modul tisku se nepodařilo načíst."_s);
        return nullptr;
    }
    const TProjectDetailSections sections = chooser()(owner);
    // The constructor is private, so make_unique cannot be used here. Until the preview takes
    // over, this pointer frees the report if a later step throws.
    auto report = std::unique_ptr<TrepProjectDetail>(new TrepProjectDetail(ID, IDVer));
    std::optional<platform::ServerError> failed;
    {
        // This block ends the wait cursor and the connection bracket before the error box or the
        // preview appears.
        const platform::WaitCursor wait(platform::ScreenCursor::Shape::Wait);
        TConnectionBracket bracket(app);
        failed = readProjectDetail(bracket.channel(), ID, IDVer, *report->m_tables);
    }
    // What was read is shown even when a read failed.
    if (failed) {
        app.AddToLogAnswerDetail(TLogSource(u"TrepProjectDetail"_s), u"Execute"_s, *failed);
        platform::MessageBoxes::error(stripErrorPrefix(failed->message()));
    }
    reports::Layout laidOut = reports::layout(projectDetailReport(*report->m_tables, sections));
    reports::ReportPreview* const preview = makePreview(&laidOut);
    preview->setObjectName(u"TQRStandardPreview"_s);
    report->m_preview = preview;
    // From here the preview deletes the report, so the unique_ptr has to let go next. The returned
    // pointer is good only while the preview lives.
    report->setParent(preview);
    TrepProjectDetail* const shown = report.release();
    if (!app.changes().offerPreview(preview))
        preview->show();
    return shown;
}

TrepProjectDetail::~TrepProjectDetail() = default;
