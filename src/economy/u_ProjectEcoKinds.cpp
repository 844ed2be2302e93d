/*
 * Describes the kinds of economy documents as data: for each kind a register declaration with its
 * grid, export table, card, rights and checks. Compact text specifications are parsed into
 * columns, a Card collects the fields, and makeKind joins both with the record and server client
 * types. buildKinds runs once, on the first call of ecoKinds, and its order is the order other
 * code indexes by. Column names tie everything together: type, text size and default label are
 * derived from the name, so a new column may need an entry in those tables as well.
 */
#include "economy/u_ProjectEcoKinds.h"

#include "platform/ColumnBuilder.h"
#include "platform/DataSet.h"
#include "platform/FormatSettings.h"
#include "server/u_ServerClass.h"
#include "server/u_recProjectEco.h"
#include "toolkit/u_DialogParts.h"

#include <QDate>
#include <map>

using namespace Qt::StringLiterals;

using platform::ColumnType;
using registers::Action;
using registers::Field;

namespace economy {

namespace {

// Opens an entry of an export specification that stands for seven columns instead of one.
const QString AuditMark = u"@audit"_s;

// Derives a column's type from its name alone. A name that matches no list and no COST prefix is
// text, so ACCOUNT_DATE, absent from the dates, is a text column with the size 10 given in sizeOf.
ColumnType typeOf(const QString& name)
{
    static const QStringList dates { u"CONTRACT_DATE"_s, u"MAKE_DATE"_s, u"SUPPLY_DATE"_s, u"DELIVER_DATE"_s,
        u"DUE_DATE"_s, u"OBTAIN_DATE"_s, u"INSERTION_DATE"_s, u"RECORD_DATE"_s, u"CREATE_TIME"_s,
        u"CHANGE_TIME"_s, u"EFFECTIVE_DATE"_s };
    static const QStringList ids { u"ID"_s, u"ID_PROJ"_s, u"CREATE_ID_AUTH"_s, u"CHANGE_ID_AUTH"_s,
        u"ID_DOC"_s };
    static const QStringList whole { u"DOC_YEAR"_s, u"DOC_MONTH"_s, u"DOC_DAY"_s };
    if (dates.contains(name))
        return ColumnType::DateTime;
    if (ids.contains(name))
        return ColumnType::Id;
    if (whole.contains(name))
        return ColumnType::Integer;
    // The prefix covers COST itself as well as COST_COVER, COST_IN, COST_BALANCE and the like.
    if (name.startsWith(u"COST"_s) || name == u"DEBITOR"_s || name == u"CREDITOR"_s)
        return ColumnType::Money;
    return ColumnType::Text;
}

// The widths of the text columns of the lists.
int sizeOf(const QString& name)
{
    static const std::map<QString, int> sizes { { u"ORG"_s, 20 }, { u"AGEND_NUMBER"_s, 64 },
        { u"ORG_NUMBER"_s, 50 }, { u"DESCRIPTION"_s, 2000 }, { u"ICO"_s, 25 }, { u"CONTRACTOR_NAME"_s, 500 },
        { u"DOC_TYPE"_s, 50 }, { u"BANK_NUMBER"_s, 30 }, { u"BANK_CODE"_s, 10 }, { u"BANK_NUMBER_IN"_s, 30 },
        { u"BANK_CODE_IN"_s, 10 }, { u"BANK_NUMBER_OUT"_s, 30 }, { u"BANK_CODE_OUT"_s, 10 },
        { u"POL_PAR"_s, 12 }, { u"POL_POL"_s, 12 }, { u"POL_ORJ"_s, 16 }, { u"POL_UZ"_s, 16 },
        { u"DOC_NUMBER"_s, 64 }, { u"DOC_STATE"_s, 100 }, { u"HASH_MD5"_s, 40 }, { u"INV_NUMBER"_s, 50 },
        { u"ASSET_TYPE"_s, 10 }, { u"NAME"_s, 2000 }, { u"TECH_NAME"_s, 2000 }, { u"POL_BUILD"_s, 200 },
        { u"INVOICED"_s, 10 }, { u"SERIAL_NUMBER"_s, 100 }, { u"MOVEMENT_CODE"_s, 20 },
        { u"MOVEMENT_NAME"_s, 200 }, { u"ASSET_CLASS"_s, 100 }, { u"ACCOUNT_DATE"_s, 10 },
        { u"CREATE_PERSON_NAME"_s, 120 }, { u"CHANGE_PERSON_NAME"_s, 120 }, { u"STATE"_s, 1 },
        { u"VOUCHER_SHORTCUT"_s, 8 }, { u"VOUCHER_TYPE"_s, 60 } };
    // A name without an entry gets 0; that is the case for the dates, numbers and amounts, which
    // need no text size.
    const auto it = sizes.find(name);
    return it == sizes.end() ? 0 : it->second;
}

// The one place where a name is given its type and size, so a grid and an export table cannot
// disagree about them.
platform::Column tableColumn(const QString& name, const QString& label, int width, bool visible)
{
    return platform::column(name, typeOf(name), sizeOf(name), label, width, visible);
}

// "NAME=Title:width;…": the columns a grid shows, in its order (width 0: the grid's choice).
std::vector<platform::Column> gridColumns(const QString& spec)
{
    std::vector<platform::Column> out;
    // A specification must not end in a semicolon: split would then yield an empty entry and with
    // it a nameless column.
    for (const QString& entry : spec.split(u';')) {
        // In "STATE=<>:18" the name is STATE, the title "<>" and the width 18. The colon is
        // searched from the end, so a title may contain one itself.
        const qsizetype eq = entry.indexOf(u'=');
        const qsizetype colon = entry.lastIndexOf(u':');
        out.push_back(tableColumn(
            entry.left(eq), entry.mid(eq + 1, colon - eq - 1), entry.mid(colon + 1).toInt(), true));
    }
    return out;
}

// "NAME=Title;NAME;@audit;…": an export table's columns in their order; a name alone is hidden,
// "@audit" (or "@audit:<creator title>") stands for the audit block.
std::vector<platform::Column> exportColumns(const QString& spec)
{
    // Both IDs lead every export table as hidden columns, so the specifications leave them out.
    std::vector<platform::Column> out { tableColumn(u"ID"_s, {}, 0, false),
        tableColumn(u"ID_PROJ"_s, {}, 0, false) };
    for (const QString& entry : spec.split(u';')) {
        if (entry.startsWith(AuditMark)) {
            // "@audit" is 6 characters long; for "@audit:Zapsal" the text from position 7 on,
            // "Zapsal", becomes the creator's title. The plain mark keeps the default title.
            const QString creator
                = entry.size() > AuditMark.size() ? entry.mid(AuditMark.size() + 1) : u"Založil"_s;
            out.push_back(tableColumn(u"CREATE_ID_AUTH"_s, {}, 0, false));
            out.push_back(tableColumn(u"CREATE_PERSON_NAME"_s, creator, 0, true));
            out.push_back(tableColumn(u"CREATE_TIME"_s, u"Datum a čas"_s, 0, true));
            out.push_back(tableColumn(u"CHANGE_ID_AUTH"_s, {}, 0, false));
            out.push_back(tableColumn(u"CHANGE_PERSON_NAME"_s, u"Změnil"_s, 0, true));
            out.push_back(tableColumn(u"CHANGE_TIME"_s, u"Datum a čas"_s, 0, true));
            // The state belongs to the audit block, so a specification with the mark must not name
            // STATE again.
            out.push_back(tableColumn(u"STATE"_s, u"<>"_s, 0, true));
            continue;
        }
        const qsizetype eq = entry.indexOf(u'=');
        // A name without a title is carried along hidden: "ID_DOC" adds a column that is in the
        // table but not shown.
        if (eq < 0)
            out.push_back(tableColumn(entry, {}, 0, false));
        else
            out.push_back(tableColumn(entry.left(eq), entry.mid(eq + 1), 0, true));
    }
    return out;
}

// The card's labels and text widths that the kinds share; a kind's own override them.
QString sharedLabel(const QString& column)
{
    static const std::map<QString, QString> labels { { u"ORG"_s, u"ORG"_s }, { u"DESCRIPTION"_s, u"Popis"_s },
        { u"DOC_YEAR"_s, u"Rok"_s }, { u"POL_PAR"_s, u"Paragraf"_s }, { u"POL_POL"_s, u"Položka"_s },
        { u"POL_UZ"_s, u"UZ"_s }, { u"POL_ORJ"_s, u"ORJ"_s }, { u"COST_COVER"_s, u"Dílčí částka krytí"_s },
        { u"COST"_s, u"Celková částka dokladu"_s }, { u"ICO"_s, u"IČ smluvní strany"_s },
        { u"CONTRACTOR_NAME"_s, u"Název smluvní strany"_s }, { u"BANK_NUMBER"_s, u"Číslo účtu"_s },
        { u"BANK_CODE"_s, u"Kód banky"_s }, { u"DOC_TYPE"_s, u"Typ dokladu"_s },
        { u"ORG_NUMBER"_s, u"Organizační jednotka"_s }, { u"MAKE_DATE"_s, u"Datum vystavení"_s },
        { u"DUE_DATE"_s, u"Datum splatnosti"_s }, { u"COST_IN"_s, u"Má dáti"_s },
        { u"COST_OUT"_s, u"Dal"_s } };
    const auto it = labels.find(column);
    // Without an entry the column name itself becomes the label, so a field with neither a shared
    // nor an own label shows its raw name.
    return it == labels.end() ? column : it->second;
}

// The card's text limits: those of the list but for two narrower ones.
int cardWidth(const QString& column)
{
    // The list allows 20 characters for ORG and 100 for SERIAL_NUMBER; the card stops at 13 and
    // 50.
    if (column == u"ORG"_s)
        return 13;
    if (column == u"SERIAL_NUMBER"_s)
        return 50;
    return sizeOf(column);
}

// Chooses the kind of field from the type of the record's member. Whatever is not text, a date or
// floating point ends up as a number, so a member of a new type would be taken for one without a
// compile error.
template <class M> Field::Kind kindOf()
{
    if constexpr (std::is_same_v<M, QString>)
        return Field::Kind::Text;
    else if constexpr (std::is_same_v<M, platform::DateTime>)
        return Field::Kind::Date;
    else if constexpr (std::is_floating_point_v<M>)
        return Field::Kind::Money;
    else
        return Field::Kind::Number;
}

// The card's fields of one kind, in tab order: column, record member, whether required
// (non-blank, a date, or a number above 0) and the label where the shared one does not fit.
template <class Rec> struct Card {
    // Grows in the order of the calls, which is the tab order.
    std::vector<Field> fields;

    Card()
    {
        // The hidden project field comes first in every card, which also means that fields is not
        // empty and beside() has a last element to mark.
        Field project = registers::field<Rec>(Field::Kind::Hidden, u"ID_PROJ"_s, {}, &Rec::IdProj);
        fields.push_back(std::move(project));
    }
    // Adds one field and returns the card so that calls can be chained. The member's class is a
    // parameter of its own because a pointer to a member inherited by Rec has the base class in
    // its type.
    template <class M, class Owner>
    Card& operator()(const QString& column, M Owner::*member, bool required = true, const QString& label = {})
    {
        Field f = registers::field<Rec>(
            kindOf<M>(), column, label.isEmpty() ? sharedLabel(column) : label, member);
        f.required = required;
        // Follows from the kind of field and not from `required`, so optional amounts carry the
        // mark as well.
        f.positive = f.kind == Field::Kind::Number || f.kind == Field::Kind::Money;
        f.maxLength = cardWidth(column);
        fields.push_back(std::move(f));
        return *this;
    }
    // The field just added stands beside the one before it.
    Card& beside()
    {
        fields.back().beside = true;
        return *this;
    }
    // Optional.
    template <class M, class Owner>
    Card& opt(const QString& column, M Owner::*member, const QString& label = {})
    {
        return (*this)(column, member, false, label);
    }
};

// The classification block of every kind but the assets.
template <class Rec> Card<Rec>& classified(Card<Rec>& card)
{
    // POL_UZ is the one optional field here: opt applies to its own field, and the plain call
    // after it is required again. The returned card lets the caller continue with the amounts.
    return card(u"DOC_YEAR"_s, &Rec::DocYear)(u"POL_PAR"_s, &Rec::PolPar)(u"POL_POL"_s, &Rec::PolPol)
        .opt(u"POL_UZ"_s, &Rec::PolUz)(u"POL_ORJ"_s, &Rec::PolOrj);
}

// Tells whether a row came from an import by the column its kind names as mark. HASH_MD5 is text
// and counts when it is not blank; another mark is an ID and counts when it is not 0. A null value
// converts to empty text or 0 and so means a row entered by hand.
bool imported(const QString& importMark, const registers::Values& value)
{
    const QVariant mark = value(importMark);
    if (importMark == u"HASH_MD5"_s)
        return !mark.toString().trimmed().isEmpty();
    return mark.toLongLong() != 0;
}

// The tab's rule for the standard actions of one kind.
bool ecoRights(const QString& importMark, Action action, const registers::RightsContext& context)
{
    // Decided before the card and the row are looked at, so exporting works on a read-only project
    // and on an empty list.
    if (action == registers::Export)
        return true;
    if (!context.card)
        return false;
    const ProjectRights& card = *context.card;
    using F = ProjectFlag;
    // A project that is not editable refuses everything but the export, whatever other rights the
    // user holds.
    if (!card.flag(F::Editable))
        return false;
    const bool editor = card.flag(F::CanEditProjectEconomy) || card.flag(F::CanEditProject);
    // Must be decided before the test for a row, or the first document could not be added to an
    // empty list. Members of the project team may add as well.
    if (action == registers::New)
        return editor || card.flag(F::InProjectTeam);
    if (!context.hasRow)
        return false;
    // A team member touches only the rows he entered.
    const bool mayTouch = editor || (card.flag(F::InProjectTeam) && context.ownRow());
    switch (action) {
    case registers::Edit:
        // An imported row cannot be edited, yet it can be deleted and renewed: the import mark is
        // tested here alone. Edit and Delete require the state A and Renew the state N, so one row
        // does not offer both sides.
        return context.state == u"A"_s && !imported(importMark, context.value) && mayTouch;
    case registers::Delete:
        return context.state == u"A"_s && mayTouch;
    case registers::Renew:
        return context.state == u"N"_s && mayTouch;
    default:
        return false;
    }
}

template <class Client> registers::PageNote lastImport(const QString& infix)
{
    // For the infix "Con" the note is named edtEcoConLastUpdate. The function needs no captured
    // state: the client type is fixed by the template, and channel and project arrive with each
    // call.
    return { u"edtEco%1LastUpdate"_s.arg(infix), [](platform::ServerChannel& channel, qint64 project) {
                const platform::DateTime when = Client(channel).getLastImport(project);
                // A time of 0 or less stands for no import so far and leaves the note empty
                // instead of showing a date.
                return when.msecs() <= 0 ? QString()
                                         : platform::FormatSettings::current().dateTimeToText(when);
            } };
}

// The texts that make up one kind. They are filled by position and all have the same type, so two
// swapped entries would compile without a warning; keep to the order of the members.
struct KindSpec {
    // Source of the kind's code, declaration name and note name, and the key by which ecoKind
    // finds it.
    QString infix;
    QString page;
    QString card;
    // The column whose value shows that a row was imported; see imported() for how it is read.
    QString importMark;
    // In the syntax of gridColumns, with a width after each title.
    QString grid;
    QString hidden; // columns of the table that the grid does not show, beside ids and audit
    // In the syntax of exportColumns, without widths and with the audit mark allowed.
    QString exported;
};

// Assembles a kind from its texts, its card and two types: Rec for the record behind the card,
// Client for the server calls of the list and of the last import's time. From the infix "Con" come
// the code "CON" and the declaration name "EcoCon".
template <class Rec, class Client> EcoKind makeKind(const KindSpec& spec, std::vector<Field> fields)
{
    EcoKind kind;
    kind.infix = spec.infix;
    kind.code = spec.infix.toUpper();
    kind.page = spec.page;
    kind.importMark = spec.importMark;
    registers::Declaration& d = kind.declaration;
    d.name = u"Eco"_s + spec.infix;
    d.word = d.name;
    d.rightWord = u"Project_Economy"_s;
    d.caption = spec.page;
    d.dialogCaption = spec.card;
    d.hostWindow = u"frmProjectEconomy"_s;
    d.proxy = registerProxy<Client>();
    // The shown columns come first and the hidden ones are appended, so the grid keeps the order
    // of its specification.
    d.columns = gridColumns(spec.grid);
    // The fixed part ends in a semicolon, so spec.hidden must name at least one column or an empty
    // name would be added. The import mark has to be among the columns, because the rights read it
    // from the row.
    for (const QString& name : (u"ID;ID_PROJ;CREATE_ID_AUTH;CHANGE_ID_AUTH;"_s + spec.hidden).split(u';'))
        d.columns.push_back(tableColumn(name, {}, 0, false));
    d.exportColumns = exportColumns(spec.exported);
    d.icons = { { u"STATE"_s, registers::RowIcon::State } };
    // The tab resets all kinds' stores at once as it opens.
    d.resetOnOpen = false;
    d.scope = registers::Scope::Project;
    // The same column is among the hidden ones appended above and is the hidden first field of the
    // card.
    d.scopeColumn = u"ID_PROJ"_s;
    // These are the actions a page has at all; d.rights decides when each of them is available.
    d.actions = registers::New | registers::Edit | registers::Delete | registers::Renew | registers::Export;
    // The mark is captured as a copy: the declaration outlives `spec`, which refers to a temporary
    // of the caller.
    d.rights = [mark = spec.importMark](Action action, const registers::RightsContext& context) {
        return ecoRights(mark, action, context);
    };
    d.record = registers::recordClass<Rec>(&Rec::Id);
    d.fields = std::move(fields);
    d.requiredBackground = registers::RequiredBackground;
    // The preset and the check are shared by the kinds, because both look for the date columns
    // first and leave out those a kind lacks. The current date is taken when a row is created, not
    // when the kinds are built.
    d.newRow = [](platform::DataSet& row) { presetDocumentDate(row, QDate::currentDate()); };
    d.validate = &checkDocumentDate;
    d.captions = { { registers::New, { u"Nová položka"_s, {} } },
        { registers::Edit, { u"Editace položky"_s, {} } }, { registers::Delete, { u"Smazat položku"_s, {} } },
        { registers::Renew, { u"Obnovit položku"_s, u"Obnovit položku z archivu"_s } },
        { registers::Export, { u"Export"_s, u"Export do XLS"_s } } };
    d.deleteQuestion = u"frmProjectEconomy\\Delete_Field"_s;
    d.renewQuestion = u"frmProjectEconomy\\UnDelete_Field"_s;
    d.pageNote = lastImport<Client>(spec.infix);
    // The page title may end in a blank, as "Příjmový poukaz " does; the export name must not.
    d.exportName = spec.page.trimmed();
    return kind;
}

// Has no closing semicolon, so it has to be the last part of a grid specification.
const QString Audit = u"CREATE_PERSON_NAME=Založil:150;CREATE_TIME=Založeno dne:150;"
                      "CHANGE_PERSON_NAME=Změnil:150;CHANGE_TIME=Změněno dne:150"_s;
// Ends in a semicolon, as ClassifiedExport does, so another entry must follow. POL_ORJ stands
// before POL_UZ in the lists, whereas the card asks for POL_UZ first.
const QString Classified = u"DOC_YEAR=Rok:40;POL_PAR=Paragraf:100;POL_POL=Položka:100;POL_ORJ=ORJ:100;"
                           "POL_UZ=UZ:100;"_s;
const QString ClassifiedExport = u"DOC_YEAR=Rok;POL_PAR=Paragraf;POL_POL=Položka;POL_ORJ=ORJ;POL_UZ=UZ;"_s;

// Builds the kinds in the order of the tab's pages. The position is also the index returned by
// ecoKindIndex and used for the import actions, so moving a block moves the page and its action
// together.
std::vector<EcoKind> buildKinds()
{
    std::vector<EcoKind> kinds;
    {
        using R = TProjectEcoConRecord;
        Card<R> c;
        // beside() applies to the field added just before it: AGEND_NUMBER stands next to ORG, and
        // ORG_NUMBER after it begins a new line.
        c(u"ORG"_s, &R::Org)(u"AGEND_NUMBER"_s, &R::AgendNumber, true, u"Číslo smlouvy"_s)
            .beside()(u"ORG_NUMBER"_s, &R::OrgNumber)(u"DESCRIPTION"_s, &R::Description)(u"CONTRACT_DATE"_s,
                &R::ContractDate, true,
                u"Datum uzavření"_s)(u"ICO"_s, &R::Ico)(u"CONTRACTOR_NAME"_s, &R::ContractorName);
        // classified returns the same card, so the amounts are added to `c` and end up in the
        // c.fields passed on below.
        classified(c)(u"COST_COVER"_s, &R::CostCover)(u"COST"_s, &R::Cost);
        // The texts follow the order of KindSpec: infix, page, card title, import mark, grid,
        // hidden columns, export. ID_DOC occurs both as the mark and as a hidden column, since the
        // mark can be read only from a column the row has.
        kinds.push_back(makeKind<R, TdsnProjectEcoConClient>(
            { u"Con"_s, u"Smlouvy"_s, u"Karta položky smlouvy"_s, u"ID_DOC"_s,
                u"STATE=<>:18;ORG=ORG:100;AGEND_NUMBER=Číslo smlouvy:100;ORG_NUMBER=Organizační jednotka:150;"
                "DESCRIPTION=Popis:200;CONTRACT_DATE=Datum uzavření:100;ICO=IČ smluvní strany:80;"
                "CONTRACTOR_NAME=Název smluvní strany:200;DOC_YEAR=Rok:40;POL_PAR=Par.:50;POL_POL=Položka:50;"
                "POL_ORJ=ORJ:50;POL_UZ=UZ:0;COST_COVER=Dílčí částka krytí:0;COST=Celková částka dokladu:0;"_s
                    + Audit,
                u"ID_DOC"_s,
                u"ORG=ORG;AGEND_NUMBER=Číslo smlouvy;ORG_NUMBER=Organizační jednotka;DESCRIPTION=Popis;"
                "CONTRACT_DATE=Datum uzavření;ICO=IČ smluvní strany;CONTRACTOR_NAME=Název smluvní strany;"_s
                    + ClassifiedExport
                    + u"COST_COVER=Dílčí částka krytí;COST=Celková částka dokladu;@audit;ID_DOC"_s },
            c.fields));
    }
    {
        using R = TProjectEcoOrdRecord;
        Card<R> c;
        // The number has a label of its own because sharedLabel has none for AGEND_NUMBER; each
        // kind names it differently.
        c(u"ORG"_s, &R::Org)(u"AGEND_NUMBER"_s, &R::AgendNumber, true, u"Číslo objednávky"_s)
            .beside()(u"ORG_NUMBER"_s, &R::OrgNumber)(u"DESCRIPTION"_s, &R::Description)(
                u"MAKE_DATE"_s, &R::MakeDate)(u"SUPPLY_DATE"_s, &R::SupplyDate, true, u"Termín plnění"_s)(
                u"ICO"_s, &R::Ico)(u"CONTRACTOR_NAME"_s, &R::ContractorName);
        // The label given for COST replaces the shared "Celková částka dokladu" on this card
        // alone.
        classified(c)(u"COST_COVER"_s, &R::CostCover)(
            u"COST"_s, &R::Cost, true, u"Celková částka dokumentu"_s);
        // The audit columns are written out here instead of taken from Audit, because their widths
        // differ: 120 instead of 150, and 0 for the last one.
        kinds.push_back(makeKind<R, TdsnProjectEcoOrdClient>(
            { u"Ord"_s, u"Objednávky"_s, u"Karta položky objednávky"_s, u"ID_DOC"_s,
                u"STATE=<>:18;ORG=ORG:100;AGEND_NUMBER=Číslo objednávky:100;ORG_NUMBER=Organizační "
                u"jednotka:120;"
                "DESCRIPTION=Popis:200;MAKE_DATE=Datum vystavení:100;SUPPLY_DATE=Termín plnění:120;"
                "ICO=IČ smluvní strany:100;CONTRACTOR_NAME=Název smluvní strany:200;"_s
                    + Classified
                    + u"COST_COVER=Dílčí částka krytí:100;COST=Celková částka dokladu:100;"
                      "CREATE_PERSON_NAME=Založil:120;CREATE_TIME=Založeno dne:120;"
                      "CHANGE_PERSON_NAME=Změnil:120;CHANGE_TIME=Změněno dne:0"_s,
                u"ID_DOC"_s,
                u"ORG=ORG;AGEND_NUMBER=Číslo objednávky;ORG_NUMBER=Organizační jednotka;DESCRIPTION=Popis;"
                "MAKE_DATE=Datum vystavení;SUPPLY_DATE=Termín plnění;ICO=IČ smluvní strany;"
                "CONTRACTOR_NAME=Název smluvní strany;"_s
                    + ClassifiedExport
                    + u"COST_COVER=Dílčí ćástka krytí;COST=Celková částka dokladu;@audit;ID_DOC"_s },
            c.fields));
    }
    // Invoices and the two kinds of vouchers share their columns.
    const auto payment = [&]<class R, class Client>(const QString& infix, const QString& page,
                             const QString& card, const QString& number, const QString& dateColumn,
                             const QString& dateLabel, const QString& docTypeTitle,
                             const QString& creatorTitle) {
        Card<R> c;
        c(u"ORG"_s, &R::Org)(u"AGEND_NUMBER"_s, &R::AgendNumber, true, number)
            .beside()(u"DOC_TYPE"_s, &R::DocType)(u"DESCRIPTION"_s, &R::Description);
        // Decided at compile time for each record type: one with a DeliverDate member uses it,
        // another uses MakeDate. The column name comes from the caller separately and has to match
        // that choice, DELIVER_DATE for invoices and MAKE_DATE for the vouchers.
        if constexpr (requires { &R::DeliverDate; })
            c(dateColumn, &R::DeliverDate, true, dateLabel);
        else
            c(dateColumn, &R::MakeDate, true, dateLabel);
        // The trailing beside() belongs to BANK_CODE, which therefore stands next to the account
        // number.
        c(u"DUE_DATE"_s, &R::DueDate)(u"ICO"_s, &R::Ico)(u"CONTRACTOR_NAME"_s, &R::ContractorName)(
            u"BANK_NUMBER"_s, &R::BankNumber)(u"BANK_CODE"_s, &R::BankCode)
            .beside();
        classified(c)(u"COST_COVER"_s, &R::CostCover)(u"COST"_s, &R::Cost);
        // Fills %4 of the grid specification, which sets the width of both BANK_CODE and DOC_YEAR:
        // 50 for "Dou", 40 for the other two.
        const QString narrow = infix == u"Dou"_s ? u"50"_s : u"40"_s;
        // arg binds to the literal in front of it, before the parts are joined, so each literal
        // numbers its own placeholders. For invoices "AGEND_NUMBER=%1:100" becomes
        // "AGEND_NUMBER=Číslo faktury:100" and "%2=%3:100" becomes "DELIVER_DATE=Datum
        // doručení:100". In the last literal creatorTitle is a whole entry, the audit mark with or
        // without a title.
        kinds.push_back(makeKind<R, Client>(
            { infix, page, card, u"ID_DOC"_s,
                u"STATE=<>:18;ORG=ORG:100;AGEND_NUMBER=%1:100;DOC_TYPE=Typ dokladu:100;DESCRIPTION=Popis:200;"
                "%2=%3:100;DUE_DATE=Datum splatnosti:100;ICO=IČ smluvní strany:100;"
                "CONTRACTOR_NAME=Název smluvní strany:200;BANK_NUMBER=Číslo účtu:100;BANK_CODE=Kód banky:%4;"
                "DOC_YEAR=Rok:%4;POL_PAR=Paragraf:100;POL_POL=Položka:100;POL_ORJ=ORJ:100;POL_UZ=UZ:100;"
                "COST_COVER=Dílčí částka krytí:150;COST=Celková částka dokladu:150;"_s.arg(
                    number, dateColumn, dateLabel, narrow)
                    + Audit,
                u"ID_DOC"_s,
                u"ORG=ORG;AGEND_NUMBER=%1;DOC_TYPE=%2;DESCRIPTION=Popis;%3=%4;DUE_DATE=Datum splatnosti;"
                "ICO=IČ smluvní strany;CONTRACTOR_NAME=Název smluvní strany;BANK_NUMBER=Číslo účtu;"
                "BANK_CODE=Kód banky;"_s.arg(number, docTypeTitle, dateColumn, dateLabel)
                    + ClassifiedExport
                    + u"COST_COVER=%1;COST=Celková částka dokladu;%2;ID_DOC"_s.arg(
                        infix == u"Bil"_s ? u"Dílčí častka krytí"_s : u"Dílčí částka krytí"_s,
                        creatorTitle) },
            c.fields));
    };
    // R and Client do not occur among the parameters and cannot be deduced, hence the explicit
    // call of operator(). The last argument is the plain mark, which keeps the default creator
    // title.
    payment.operator()<TProjectEcoBilRecord, TdsnProjectEcoBilClient>(u"Bil"_s, u"Faktury"_s,
        u"Karta položky faktury"_s, u"Číslo faktury"_s, u"DELIVER_DATE"_s, u"Datum doručení"_s,
        u"Typ dokladu"_s, AuditMark);
    // Income and expense transfer vouchers.
    const auto transfer = [&]<class R, class Client>(const QString& infix, const QString& page,
                              const QString& card, const QString& docTypeTitle, const QString& coverTitle) {
        Card<R> c;
        // Each bank code stands beside its own account number, first the outgoing pair, then the
        // incoming one. All four have labels of their own, as sharedLabel knows only BANK_NUMBER
        // and BANK_CODE.
        c(u"ORG"_s, &R::Org)(u"AGEND_NUMBER"_s, &R::AgendNumber, true, u"Číslo poukazu"_s)
            .beside()(u"DOC_TYPE"_s, &R::DocType)(u"DESCRIPTION"_s, &R::Description)(u"MAKE_DATE"_s,
                &R::MakeDate)(u"DUE_DATE"_s, &R::DueDate)(u"BANK_NUMBER_OUT"_s, &R::BankNumberOut, true,
                u"Číslo účtu výdajového"_s)(u"BANK_CODE_OUT"_s, &R::BankCodeOut, true, u"Kód banky"_s)
            .beside()(u"BANK_NUMBER_IN"_s, &R::BankNumberIn, true, u"Číslo účtu příjmového"_s)(
                u"BANK_CODE_IN"_s, &R::BankCodeIn, true, u"Kód banky"_s)
            .beside();
        classified(c)(u"COST_COVER"_s, &R::CostCover)(u"COST"_s, &R::Cost);
        // The grid is the same for both directions; the export differs in the titles of DOC_TYPE
        // and COST_COVER, which the caller supplies.
        kinds.push_back(makeKind<R, Client>(
            { infix, page, card, u"ID_DOC"_s,
                u"STATE=<>:18;ORG=ORG:100;AGEND_NUMBER=Číslo poukazu:100;DOC_TYPE=Typ dokladu:100;"
                "DESCRIPTION=Popis:200;MAKE_DATE=Datum vystavení:100;DUE_DATE=Datum splatnosti:100;"
                "BANK_NUMBER_OUT=Číslo účtu výdajového:100;BANK_CODE_OUT=Kód banky výdajového účtu:50;"
                "BANK_NUMBER_IN=Číslo účtu příjmového:100;BANK_CODE_IN=Kód banky účtu příjmového:50;"_s
                    + Classified + u"COST_COVER=Dílčí částka krytí:150;COST=Celková částka dokladu:150;"_s
                    + Audit,
                u"ID_DOC"_s,
                u"ORG=ORG;AGEND_NUMBER=Číslo poukazu;DOC_TYPE=%1;DESCRIPTION=Popis;MAKE_DATE=Datum vystavení;"
                "DUE_DATE=Datum splatnosti;BANK_NUMBER_OUT=Číslo účtu výdajového;"
                "BANK_CODE_OUT=Kód banky výdajového účtu;BANK_NUMBER_IN=Číslo účtu příjmového;"
                "BANK_CODE_IN=Kód banky účtu příjmového;"_s.arg(docTypeTitle)
                    + ClassifiedExport
                    + u"COST_COVER=%1;COST=Celková částka dokladu;@audit;ID_DOC"_s.arg(coverTitle) },
            c.fields));
    };
    transfer.operator()<TProjectEcoTdiRecord, TdsnProjectEcoTdiClient>(u"Tdi"_s,
        u"Převodní poukaz příjmový"_s, u"Karta položky převodního poukazu příjmového"_s, u"Typ dokladu"_s,
        u"Dílčí částka krytí "_s);
    transfer.operator()<TProjectEcoTdoRecord, TdsnProjectEcoTdoClient>(u"Tdo"_s,
        u"Převodní poukaz výdajový"_s, u"Karta položky převodního poukazu výdajového"_s, u"Typ dokumentu"_s,
        u"Dílčí částka krytí"_s);
    // Uses the lambda of the invoices but is called after the transfers, since the place of the
    // call decides the place of the page. The mark with ":Zapsal" gives the creator's export
    // column that title.
    payment.operator()<TProjectEcoDinRecord, TdsnProjectEcoDinClient>(u"Din"_s, u"Příjmový poukaz "_s,
        u"Karta položky příjmového poukazu"_s, u"Číslo poukazu"_s, u"MAKE_DATE"_s, u"Datum vystavení"_s,
        u"Typ dokumentu"_s, AuditMark + u":Zapsal"_s);
    payment.operator()<TProjectEcoDouRecord, TdsnProjectEcoDouClient>(u"Dou"_s, u"Výdajový poukaz"_s,
        u"Karta položky výdajového poukazu"_s, u"Číslo poukazu"_s, u"MAKE_DATE"_s, u"Datum vystavení"_s,
        u"Typ dokladu"_s, AuditMark + u":Zapsal"_s);
    {
        using R = TProjectEcoTrdRecord;
        Card<R> c;
        // The classification is written out instead of using classified(), because month and day
        // have to follow the year directly and stand beside it. The total is optional here, while
        // debit and credit are required.
        c(u"ORG"_s, &R::Org)(u"AGEND_NUMBER"_s, &R::AgentNumber, true, u"Číslo dokladu"_s)
            .beside()(u"DOC_NUMBER"_s, &R::DocNumber, true, u"Číslo účetního dokladu"_s)(u"DESCRIPTION"_s,
                &R::Description)(u"DOC_TYPE"_s, &R::DocType)(u"DOC_STATE"_s, &R::DocState, true,
                u"Stav dokladu"_s)(u"DOC_YEAR"_s, &R::DocYear)(u"DOC_MONTH"_s, &R::DocMonth, true, u"Měsíc"_s)
            .beside()(u"DOC_DAY"_s, &R::DocDay, true, u"Den"_s)
            .beside()(u"POL_PAR"_s, &R::PolPar)(u"POL_POL"_s, &R::PolPol)
            .opt(u"POL_UZ"_s, &R::PolUz)(u"POL_ORJ"_s, &R::PolOrj)(u"COST_IN"_s, &R::CostIn)(
                u"COST_OUT"_s, &R::CostOut)
            .opt(u"COST"_s, &R::Cost);
        // The one kind with a year, a month and a day, so checkDocumentDate tests the whole date
        // here. In the export the audit mark stands before the total: its columns appear wherever
        // the mark is placed.
        kinds.push_back(makeKind<R, TdsnProjectEcoTrdClient>(
            { u"Trd"_s, u"Přeúčtovací doklad"_s, u"Karta položky přeúčtovacího dokladu"_s, u"ID_DOC"_s,
                u"STATE=<>:18;ORG=ORG:100;AGEND_NUMBER=Číslo dokladu:100;DOC_NUMBER=Číslo účetního "
                u"dokladu:100;"
                "DOC_TYPE=Typ "
                "dokladu:100;DESCRIPTION=Popis:200;DOC_YEAR=Rok:40;DOC_MONTH=Měsíc:40;DOC_DAY=Den:40;"
                "DOC_STATE=Stav dokladu:100;POL_PAR=Paragraf:100;POL_POL=Položka:100;POL_ORJ=ORJ:100;"
                "POL_UZ=UZ:100;COST_IN=Má dáti:150;COST_OUT=Dal:150;COST=Celková částka dokladu:150;"_s
                    + Audit,
                u"ID_DOC"_s,
                u"ORG=ORG;AGEND_NUMBER=Číslo dokladu;DOC_NUMBER=Číslo dokladu;DOC_TYPE=Typ dokladu;"
                "DESCRIPTION=Popis;DOC_YEAR=Rok;DOC_MONTH=Měsíc;DOC_DAY=Den;DOC_STATE=Stav dokumentu;"
                "POL_PAR=Paragraf;POL_POL=Položka;POL_ORJ=ORJ;POL_UZ=UZ;COST_IN=Má dáti;COST_OUT=Dal;@audit;"
                "COST=Celková částka dokladu;ID_DOC=ID_DOC"_s },
            c.fields));
    }
    {
        using R = TProjectEcoBudRecord;
        Card<R> c;
        c(u"ORG"_s, &R::Org)(u"DESCRIPTION"_s, &R::Description);
        // The reserved and the pumped amounts are optional; the balance after them is added by a
        // plain call and is required again.
        classified(c)(u"COST_REVIS"_s, &R::CostRevised, true, u"Upravený rozpočet"_s)
            .opt(u"COST_RESERV"_s, &R::CostReserverd, u"Rezervovaná částka"_s)
            .opt(u"COST_PUMP"_s, &R::CostPumped, u"Čerpaná částka"_s)(
                u"COST_BALANCE"_s, &R::CostBalanced, true, u"Zůstatek (rozpočet – rezervace)"_s);
        // Rows of this kind have no ID_DOC. HASH_MD5 serves as the mark instead, which makes
        // imported() test for text and not for a number.
        kinds.push_back(makeKind<R, TdsnProjectEcoBudClient>(
            { u"Bud"_s, u"Rozbor krytí rozpočtu"_s, u"Karta položky rozboru krytí rozpočtu"_s, u"HASH_MD5"_s,
                u"STATE=<>:18;ORG=ORG:100;DESCRIPTION=Popis:200;"_s + Classified
                    + u"COST_REVIS=Upravený rozpočet:150;COST_RESERV=Rezervovaná částka:150;"
                      "COST_PUMP=Čerpaná částka:150;COST_BALANCE=Zůstatek (rozpočet – rezervace):0;"_s
                    + Audit,
                u"HASH_MD5"_s,
                u"ORG=ORG;DESCRIPTION=Popis;"_s + ClassifiedExport
                    + u"COST_REVIS=Upravený rozpočet;COST_RESERV=Rezervovaná částka;COST_PUMP=Čerpaná částka;"
                      "COST_BALANCE=Zůstatek (rozpočet – rezervace);@audit"_s },
            c.fields));
    }
    {
        using R = TProjectEcoAssRecord;
        Card<R> c;
        // Of the classification only POL_ORJ is used, so classified() does not fit. There is no
        // DOC_YEAR either, which means that neither the date preset nor the date check does
        // anything for assets.
        c(u"ORG"_s, &R::Org)(u"INV_NUMBER"_s, &R::InvNumber, true, u"Inventární číslo"_s)
            .beside()(u"ASSET_TYPE"_s, &R::AssetType, true, u"Druh"_s)(
                u"SERIAL_NUMBER"_s, &R::SerialNumber, true, u"Výrobní číslo"_s)
            .beside()(u"NAME"_s, &R::Name, true, u"Název majetku"_s)(u"TECH_NAME"_s, &R::TechName, true,
                u"Technický název"_s)(u"OBTAIN_DATE"_s, &R::ObtainDate, true, u"Datum nabytí"_s)(
                u"INSERTION_DATE"_s, &R::InsertionDate, true, u"Datum zařazení"_s)(u"COST_ACCOUNT"_s,
                &R::CostAccount, true,
                u"Účetní cena"_s)(u"COST_UNIT"_s, &R::CostUnit, true, u"Pořizovací cena"_s)
            .beside()(u"MOVEMENT_CODE"_s, &R::MovementCode, true, u"Kód pohybu"_s)(u"MOVEMENT_NAME"_s,
                &R::MovementName, true, u"Název pohybu"_s)(u"POL_ORJ"_s, &R::PolOrj)(u"POL_BUILD"_s,
                &R::PolBuild, true, u"Budova"_s)(u"DOC_NUMBER"_s, &R::DocNumber, true, u"Číslo dokladu"_s)(
                u"DESCRIPTION"_s, &R::Description)(u"COST"_s, &R::Cost, true, u"Celková cena položky"_s)(
                u"INVOICED"_s, &R::Invoiced, true, u"Proúčtováno"_s)(u"RECORD_DATE"_s, &R::RecordDate, true,
                u"Datum evidence"_s)(u"ACCOUNT_DATE"_s, &R::AccountDate, true, u"Datum pohybu"_s)(
                u"ASSET_CLASS"_s, &R::AssetClass, true, u"Třída majetku"_s);
        // POL_ORJ and ACCOUNT_DATE are on the card but not in the grid, so they are listed as
        // hidden columns beside the mark. The export writes its audit columns out one by one
        // because STATE stands apart from them, after INVOICED; the mark would keep the block
        // together.
        kinds.push_back(makeKind<R, TdsnProjectEcoAssClient>(
            { u"Ass"_s, u"Majetek"_s, u"Karta položky majetku"_s, u"ID_DOC"_s,
                u"STATE=<>:18;ORG=ORG:100;INV_NUMBER=Inventární číslo:100;ASSET_TYPE=Druh:100;"
                "NAME=Název majetku:200;TECH_NAME=Technický název:200;SERIAL_NUMBER=Výrobní číslo:102;"
                "OBTAIN_DATE=Datum nabytí:100;INSERTION_DATE=Datum zařazení:100;COST_ACCOUNT=Účetní cena:150;"
                "COST_UNIT=Pořizovací cena:150;POL_BUILD=Budova:0;DOC_NUMBER=Číslo dokladu:100;"
                "COST=Cena zařazení/zhodnocení:150;INVOICED=Proúčtováno:150;DESCRIPTION=Popis:200;"
                "ASSET_CLASS=ORJ:80;MOVEMENT_CODE=Kód pohybu:83;MOVEMENT_NAME=Název pohybu:81;"
                "RECORD_DATE=Datum pohybu:87;"_s
                    + Audit,
                u"POL_ORJ;ID_DOC;ACCOUNT_DATE"_s,
                u"ORG=ORG;INV_NUMBER=Inventární číslo;ASSET_TYPE=Druh;NAME=Název;TECH_NAME=Technický název;"
                "OBTAIN_DATE=Datum nabytí;INSERTION_DATE=Datum zařazení;COST_ACCOUNT=Cena účetní;"
                "COST_UNIT=Cena pořizovací;POL_ORJ=ORJ;POL_BUILD=Budova;DOC_NUMBER=Číslo dokladu;"
                "COST=Cena zařazení/zhodnocení;DESCRIPTION=Popis;CREATE_ID_AUTH;CREATE_PERSON_NAME=Založil;"
                "CREATE_TIME=Datum a čas;CHANGE_ID_AUTH;CHANGE_PERSON_NAME=Změnil;CHANGE_TIME=Datum a čas;"
                "INVOICED=Proúčtováno;STATE=<>;SERIAL_NUMBER=Výrobní číslo;MOVEMENT_CODE=Kód pohybu;"
                "MOVEMENT_NAME=Název pohybu;RECORD_DATE=Datum pohybu;ASSET_CLASS=ORJ;ACCOUNT_DATE=Datum "
                "pohybu;"
                "ID_DOC"_s },
            c.fields));
    }
    {
        using R = TProjectEcoDabRecord;
        Card<R> c;
        // The number comes from DOC_NUMBER, as this kind has no AGEND_NUMBER. Debit, credit and
        // total are all required, unlike on the Trd card, where the total may be left out.
        c(u"ORG"_s, &R::Org)(u"DOC_NUMBER"_s, &R::DocNumber, true, u"Číslo dokladu"_s)
            .beside()(u"DESCRIPTION"_s, &R::Description)(u"BANK_NUMBER"_s, &R::BankNumber)(
                u"BANK_CODE"_s, &R::BankCode)
            .beside()(u"DUE_DATE"_s, &R::DueDate);
        classified(c)(u"COST_IN"_s, &R::CostIn)(u"COST_OUT"_s, &R::CostOut)(u"COST"_s, &R::Cost);
        // HASH_MD5 is the mark here too. Its bare name in the export keeps it as a hidden column,
        // and DUE_DATE follows after the audit block.
        kinds.push_back(makeKind<R, TdsnProjectEcoDabClient>(
            { u"Dab"_s, u"Účetní deník"_s, u"Karta položky účentího deníku"_s, u"HASH_MD5"_s,
                u"STATE=<>:18;ORG=ORG:100;DESCRIPTION=Popis:200;DOC_NUMBER=Číslo dokladu:100;"
                "BANK_NUMBER=Číslo účtu:100;BANK_CODE=Kód banky:40;DUE_DATE=Datum splatnosti:100;"_s
                    + Classified + u"COST_IN=Má dáti:150;COST_OUT=Dal:150;COST=Celková částka dokladu:150;"_s
                    + Audit,
                u"HASH_MD5"_s,
                u"ORG=ORG;DESCRIPTION=Popis;DOC_NUMBER=Číslo dokladu;BANK_NUMBER=Číslo účtu;BANK_CODE=Kód banky;"_s
                    + ClassifiedExport
                    + u"COST_IN=Má dáti;COST_OUT=Dal;COST=Celková částka dokladu;@audit;HASH_MD5;"
                      "DUE_DATE=Datum splatnosti"_s },
            c.fields));
    }
    return kinds;
}

// Declares the read-only list over all kinds. It has no record, fields, question texts or export
// columns, so allowing an action here would first require adding what that action works with.
registers::Declaration buildOverview()
{
    registers::Declaration d;
    d.name = u"ProjectEcoAll"_s;
    d.word = d.name;
    d.rightWord = u"Project_Economy"_s;
    d.caption = u"Přehled dokladů ekonomiky projektu"_s;
    d.proxy = registerProxy<TdsnProjectEcoAllClient>();
    d.columns = gridColumns(
        u"VOUCHER_SHORTCUT=Zkratka:100;VOUCHER_TYPE=Typ:100;AGEND_NUMBER=Agendové číslo:100;"
        "EFFECTIVE_DATE=Datum vystavení:100;DOC_YEAR=Rok:40;POL_PAR=Paragraf:100;POL_POL=Položka:100;"
        "POL_ORJ=ORJ:100;POL_UZ=UZ:100;DEBITOR=Debet:150;CREDITOR=Kredit:150;COST=Částka:150;"
        "CREATE_PERSON_NAME=Založil:150;CREATE_TIME=Založeno dne:150;CHANGE_PERSON_NAME=Změnil:150;"
        "CHANGE_TIME=Změněno dne:150"_s);
    // Unlike on the kinds' pages, STATE is hidden here and has no icon.
    for (const QString& name :
        { u"ID"_s, u"ID_PROJ"_s, u"CREATE_ID_AUTH"_s, u"CHANGE_ID_AUTH"_s, u"STATE"_s })
        d.columns.push_back(tableColumn(name, {}, 0, false));
    d.scope = registers::Scope::Project;
    d.scopeColumn = u"ID_PROJ"_s;
    d.actions = 0;
    d.sorts = false;
    // Refuses every action, in keeping with the empty set in d.actions.
    d.rights = [](Action, const registers::RightsContext&) { return false; };
    return d;
}

} // namespace

const std::vector<EcoKind>& ecoKinds()
{
    // Built on the first call and not changed afterwards, so references and pointers to its
    // elements stay valid until the program ends. ecoKind and the callers that keep a kind's
    // address rely on that.
    static const std::vector<EcoKind> kinds = buildKinds();
    return kinds;
}

std::optional<size_t> ecoKindIndex(const QString& infix)
{
    const std::vector<EcoKind>& kinds = ecoKinds();
    // The comparison is exact: "Con" is found, whereas the code "CON" is not.
    for (size_t i = 0; i < kinds.size(); ++i)
        if (kinds[i].infix == infix)
            return i;
    return std::nullopt;
}

const EcoKind* ecoKind(const QString& infix)
{
    const std::optional<size_t> i = ecoKindIndex(infix);
    // The pointer refers to the static list; the caller does not own it, and it is null for an
    // unknown infix.
    return i ? &ecoKinds()[*i] : nullptr;
}

const registers::Declaration& ecoOverview()
{
    // A static object, so its address may be handed to the register list, as
    // registerEconomyWindows does.
    static const registers::Declaration overview = buildOverview();
    return overview;
}

bool importedRow(const EcoKind& kind, const registers::Values& value)
{
    // The values come through a function, so the same rule serves a data set's current row and the
    // context of the rights.
    return imported(kind.importMark, value);
}

void presetDocumentDate(platform::DataSet& row, const QDate& today)
{
    const std::pair<QString, int> parts[] { { u"DOC_YEAR"_s, today.year() },
        { u"DOC_MONTH"_s, today.month() }, { u"DOC_DAY"_s, today.day() } };
    // Columns the row lacks are passed over: a Trd row gets year, month and day, a Dab row the
    // year alone and an Ass row nothing.
    for (const auto& [column, value] : parts)
        if (row.columnIndex(column) >= 0)
            row.setValue(column, value);
}

std::optional<registers::Invalid> checkDocumentDate(const platform::DataSet& row)
{
    // Tells a missing column from an empty value: the first gives nullopt and ends the check
    // without an error, the second converts to 0 and is refused by the ranges below.
    const auto part = [&row](const QString& column) -> std::optional<qint64> {
        if (row.columnIndex(column) < 0)
            return std::nullopt;
        return row.value(column).toLongLong();
    };
    const std::optional<qint64> year = part(u"DOC_YEAR"_s);
    // The parts build on one another, so the check stops at the first one the kind does not have;
    // a kind with only a year is done after the year's range.
    if (!year)
        return std::nullopt;
    // The bounds are inclusive: 1900 and 9999 pass, 1899 does not. Checking year and month first
    // also means that a failure of the full date below can be blamed on the day.
    if (*year < 1900 || *year > 9999)
        return registers::Invalid { u"DOC_YEAR"_s, u"Rok dokladu musí být mezi 1900 a 9999."_s };
    const std::optional<qint64> month = part(u"DOC_MONTH"_s);
    if (!month)
        return std::nullopt;
    if (*month < 1 || *month > 12)
        return registers::Invalid { u"DOC_MONTH"_s, u"Měsíc dokladu musí být mezi 1 a 12."_s };
    const std::optional<qint64> day = part(u"DOC_DAY"_s);
    // QDate knows the lengths of months and the leap years: the 29th of February is accepted for
    // 2024 and refused for 2023, with the message attached to DOC_DAY.
    if (day && !QDate(int(*year), int(*month), int(*day)).isValid())
        return registers::Invalid { u"DOC_DAY"_s,
            u"Den %1 v měsíci %2/%3 neexistuje."_s.arg(*day).arg(*month).arg(*year) };
    return std::nullopt;
}

} // namespace economy
