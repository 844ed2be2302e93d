/*
 * Describes the code lists to the catalogue as data: most are a single call naming a module and
 * its table, with extra columns where a list has them. Financial donors and their sources get
 * more: donors carry counts of their active sources, while sources are listed per donor and
 * checked after a write against the donor and group tables. The registration object at the end
 * hands the declaring function over during static initialisation.
 */
#include "appserver/store/Catalogue.h"
#include "appserver/store/Errors.h"
#include "appserver/store/Storage.h"

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

// The code lists the client's cache and code-list windows read.
void declareCodeLists(Catalogue& c)
{
    // One column definition shared by three of the lists below; the donor counts compare its
    // stored value with 'A' for external and 'N' for internal sources.
    const Column externalSource = flag(u"EXTERNAL_SRC"_s);
    c.add(codeList(u"TdsnProjectStates"_s, u"PP_PROJ_STATE"_s, {}));
    c.add(codeList(u"TdsnProjectTypes"_s, u"PP_PROJ_TYPE"_s, {}));
    c.add(codeList(u"TdsnOrganizationType"_s, u"RO_SUBJ_TYPE"_s, {}));
    c.add(codeList(u"TdsnProjectPub"_s, u"PP_PROJ_PUB"_s, {}));
    c.add(codeList(u"TdsnOrganizationIntf"_s, u"RO_SUBJ_INTF"_s, {}));
    c.add(codeList(u"TdsnApprVerdict"_s, u"PP_APPR_VERDICT"_s, {}));
    c.add(codeList(u"TdsnApprOOVerdict"_s, u"PP_OO_APPR_VERDICT"_s, {}));
    c.add(codeList(u"TdsnProjectTimeSheetPha"_s, u"PP_TS_PHA"_s, {}, { externalSource }));
    c.add(codeList(u"TdsnProjectTaskSolve"_s, u"PP_TASK_SOLVE"_s, {}, {}, true));
    c.add(codeList(u"TdsnFinancialSourceGroup"_s, u"FS_GROUP"_s, {}));
    c.add(codeList(u"TdsnProjectPlaces"_s, u"PP_PROJ_PLACE"_s, u"Place"_s, { text(u"CODE"_s, 20) }, true));
    c.add(codeList(u"TdsnProjectTenab"_s, u"PP_PROJ_TENAB"_s, u"Tenab"_s, {}, true));
    c.add(codeList(u"TdsnProjectRatio"_s, u"PP_PROJ_RATIO"_s, u"Ratio"_s, {}, true));
    c.add(codeList(u"TdsnProjectIpr"_s, u"PP_PROJ_IPR"_s, u"Ipr"_s, {}, true));
    c.add(codeList(u"TdsnApproachType"_s, u"PP_APPROACH_TYPE"_s, {}));
    c.add(codeList(u"TdsnProjectBillCat"_s, u"PP_BILL_CAT"_s, {}));
    c.add(codeList(u"TdsnProjectBillPha"_s, u"PP_BILL_PHA"_s, {}, { externalSource }));
    c.add(codeList(u"TdsnProjectDeciAgency"_s, u"PP_DECI_AGENCY"_s, {}, {}, true));
    c.add(codeList(u"TdsnProjectDeciType"_s, u"PP_DECI_TYPE"_s, {}, {}, true));
    c.add(codeList(u"TdsnProjectInciCoge"_s, u"PP_INCI_COGE"_s, {}, {}, true));
    c.add(codeList(u"TdsnProjectTaskType"_s, u"PP_TASK_TYPE"_s, {}));
    c.add(codeList(u"TdsnProjectPeriodType"_s, u"PP_PERIOD_TYPE"_s, {}));
    c.add(codeList(u"TdsnBondState"_s, u"PP_BOND_STATE"_s, {}));
    c.add(codeList(u"TdsnOrganizationForm"_s, u"RO_SUBJ_FORM"_s, {}));

    Module donors = codeList(u"TdsnFinancialDonator"_s, u"FS_DON"_s, u"Financial_Donator"_s,
        { memo(u"DESCRIPTION"_s, 2000) }, true);
    // The chooser of internal or external sources lists the donors that have active ones.
    auto activeSources = [](const char* external) {
        // Correlated on the donor row t.ID, so a donor without matching sources still appears,
        // with 0. A donor with two active external sources and one archived internal source gets
        // COUNT_INT 0 and COUNT_EXT 2.
        return u"(SELECT COUNT(*) FROM FS_SRC s WHERE s.ID_DON = t.ID AND s.STATE = 'A' AND s.EXTERNAL_SRC = '%1')"_s
            .arg(QLatin1String(external));
    };
    donors.joined.push_back({ u"COUNT_INT"_s, ColumnType::Integer, 0, activeSources("N") });
    donors.joined.push_back({ u"COUNT_EXT"_s, ColumnType::Integer, 0, activeSources("A") });
    c.add(donors);
    Module sources = codeList(u"TdsnFinancialSource"_s, u"FS_SRC"_s, u"Financial_Source"_s,
        // Its budget lines follow the phase rule of its kind: donor, group and kind stay as made.
        { fixedOnceSet(parentColumn(fromField(id(u"ID_DON"_s), u"IDDonator"_s))),
            fixedOnceSet(id(u"ID_GROUP"_s)), fixedOnceSet(fromField(externalSource, u"ExternalSource"_s)),
            memo(u"DESCRIPTION"_s, 2000) },
        true);
    sources.joined.push_back({ u"DONATOR_NAME"_s, ColumnType::Text, 200,
        u"(SELECT d.NAME FROM FS_DON d WHERE d.ID = t.ID_DON)"_s });
    sources.joined.push_back({ u"GROUP_NAME"_s, ColumnType::Text, 200,
        u"(SELECT g.NAME FROM FS_GROUP g WHERE g.ID = t.ID_GROUP)"_s });
    // Sources are listed per donor; a missing donor lists none.
    sources.scopeFields = { u"ID_DON"_s };
    // Only the name is demanded here; donor and group are proved by the joins in afterWrite, which
    // also catch an id that points to no row.
    sources.required = { u"NAME"_s };
    // A source belongs to a donor and a group that exist.
    sources.afterWrite = [](QSqlDatabase& db, const WriteRequest& w) {
        // Archiving skips the checks, so a source whose donor or group row is gone can still be
        // archived.
        if (w.kind == WriteKind::Archive)
            return;
        // Reads the row back by its id instead of looking at the request's fields, so the check
        // covers the stored donor even when the request leaves it out. The join yields nothing for
        // a null ID_DON as well as for an unknown one.
        if (!scalar(db, u"SELECT 1 FROM FS_SRC s JOIN FS_DON d ON d.ID = s.ID_DON WHERE s.ID = ?"_s, { w.id })
                 .isValid())
            throw badRequest(u"Finanční zdroj musí patřit existujícímu donátorovi."_s);
        // An archived donor takes no new source, nor a renewed one.
        if ((w.kind == WriteKind::Add || w.kind == WriteKind::Renew)
            && !scalar(db,
                u"SELECT 1 FROM FS_SRC s JOIN FS_DON d ON d.ID = s.ID_DON WHERE s.ID = ? AND d.STATE = 'A'"_s,
                { w.id })
                    .isValid())
            throw badRequest(u"Archivovaný donátor nepřijímá nové finanční zdroje."_s);
        // A renewal ends here, having needed an active donor; the group check below is for the
        // other writes, such as adding.
        if (w.kind == WriteKind::Renew)
            return;
        if (!scalar(
                db, u"SELECT 1 FROM FS_SRC s JOIN FS_GROUP g ON g.ID = s.ID_GROUP WHERE s.ID = ?"_s, { w.id })
                 .isValid())
            throw badRequest(u"Finanční zdroj musí mít součtovou skupinu."_s);
    };
    c.add(sources);
}

const AreaRegistration codeListsRegistration({ declareCodeLists, nullptr });

} // namespace

} // namespace appserver
