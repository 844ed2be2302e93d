/*
 * Describes the employee picker as data: its columns, actions, search field, rights, and the way a
 * row turns into a record. declarePersonalSource fills one Declaration and personalSource hands it
 * out by reference; the window class in the header only passes it to its register base. The pick
 * function reads columns by the same names the column list declares, so the two must change
 * together.
 */
#include "addressbook/u_frmPersonalSource.h"

#include "platform/ColumnBuilder.h"
#include "platform/DataSet.h"
#include "server/u_ServerClass.h"
#include "toolkit/u_RecordRow.h"

using namespace Qt::StringLiterals;

using namespace registers;
using platform::column;
using platform::ColumnType;

namespace {

using PersonalSourceRec = TPersonalSourceRecord;

Declaration declarePersonalSource()
{
    Declaration d;
    d.name = u"PersonalSource"_s;
    d.word = u"PersonalSource"_s;
    d.caption = u"Seznam zaměstnanců"_s;
    d.proxy = registerProxy<TdsnPersonalSourceClient>();
    // The personnel number shows eight digits, a longer one whole.
    platform::Column number = column(u"OS_CIS"_s, ColumnType::Integer, 0, u"Osobní číslo"_s, 90);
    // Pads on the left with zeros: 1234 shows as 00001234.
    number.displayFormat = u"00000000"_s;
    // TITUL and TITULZA have width 0 but are still needed, because pick copies both into the
    // chosen record.
    d.columns = { column(u"ID"_s, ColumnType::Id, 0, {}, 0, false), number,
        column(u"PRIJM"_s, ColumnType::Text, 50, u"Přijmení"_s, 140),
        column(u"JMENO"_s, ColumnType::Text, 50, u"Jméno"_s, 110),
        column(u"TELEFON"_s, ColumnType::Text, 50, u"Tel."_s, 110),
        column(u"MOBIL"_s, ColumnType::Text, 50, u"Mobil"_s, 110),
        column(u"AL"_s, ColumnType::Text, 100, u"E-mail"_s, 200),
        column(u"FMISTO"_s, ColumnType::Text, 200, u"Pozice"_s, 220),
        column(u"TEL_UTVAR"_s, ColumnType::Text, 65, u"Telefon"_s, 0, false),
        column(u"FAX"_s, ColumnType::Text, 50, u"Fax"_s, 0, false),
        column(u"TELEFON2"_s, ColumnType::Text, 50, u"Telefon"_s, 0, false),
        column(u"TITUL"_s, ColumnType::Text, 50, u"Titul"_s, 0, false),
        column(u"TITULZA"_s, ColumnType::Text, 50, u"Titul za"_s, 0, false) };
    d.actions = Select | Search;
    d.captions = { { Select, { u"Vybrat kontakt"_s, u"Výběr záznamu"_s } },
        { Search, { u"Nastavit filtr"_s, {} } } };
    d.search = { { u"FULLTEXT"_s, u"Hledaný text"_s, SearchField::Kind::FullText, {} } };
    // Employees have no state: any row may be chosen.
    d.rights = [](Action action, const RightsContext& c) {
        // Select needs a current row, Search is open even on an empty list, and every other action
        // is refused.
        return action == Select ? c.hasRow : action == Search;
    };
    d.record = recordClass<PersonalSourceRec>(&PersonalSourceRec::OsCis);
    d.pick = [](const platform::DataSet& row) {
        auto r = std::make_unique<PersonalSourceRec>();
        // An empty or non-numeric value gives 0, since the conversion's success is not checked.
        r->OsCis = row.value(u"OS_CIS"_s).toLongLong();
        copyTexts(*r, row,
            { { &PersonalSourceRec::Name, "JMENO" }, { &PersonalSourceRec::SurName, "PRIJM" },
                { &PersonalSourceRec::DegreeBefore, "TITUL" }, { &PersonalSourceRec::DegreeAfter, "TITULZA" },
                { &PersonalSourceRec::Phone, "TELEFON" }, { &PersonalSourceRec::Gsm, "MOBIL" },
                { &PersonalSourceRec::Email, "AL" }, { &PersonalSourceRec::FuncPlace, "FMISTO" } });
        // Naming the base type fixes the lambda's return type; the move passes ownership to the
        // caller.
        return std::unique_ptr<wire::Record>(std::move(r));
    };
    d.logNames = { { Operation::Search, u"btnSearchClick"_s },
        { Operation::TitleClick, u"dbgPersonalSourceTitleBtnClick"_s } };
    return d;
}

} // namespace

const Declaration& registers::personalSource()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid between calls.
    static const Declaration d = declarePersonalSource();
    return d;
}
