#include "appserver/Catalogue.h"

namespace appserver {

// The code lists the client's cache and code-list windows read.
void declareCodeLists(Catalogue& c)
{
    const Column externalSource = flag(QStringLiteral("EXTERNAL_SRC"));
    c.add(codeList(QStringLiteral("TdsnProjectStates"), QStringLiteral("PP_PROJ_STATE"), {}));
    c.add(codeList(QStringLiteral("TdsnProjectTypes"), QStringLiteral("PP_PROJ_TYPE"), {}));
    c.add(codeList(QStringLiteral("TdsnOrganizationType"), QStringLiteral("RO_SUBJ_TYPE"), {}));
    c.add(codeList(QStringLiteral("TdsnProjectPub"), QStringLiteral("PP_PROJ_PUB"), {}));
    c.add(codeList(QStringLiteral("TdsnOrganizationIntf"), QStringLiteral("RO_SUBJ_INTF"), {}));
    c.add(codeList(QStringLiteral("TdsnApprVerdict"), QStringLiteral("PP_APPR_VERDICT"), {}));
    c.add(codeList(QStringLiteral("TdsnApprOOVerdict"), QStringLiteral("PP_OO_APPR_VERDICT"), {}));
    c.add(codeList(QStringLiteral("TdsnProjectTimeSheetPha"), QStringLiteral("PP_TS_PHA"), {}, { externalSource }));
    c.add(codeList(QStringLiteral("TdsnProjectTaskSolve"), QStringLiteral("PP_TASK_SOLVE"), {}, {}, true));
    c.add(codeList(QStringLiteral("TdsnFinancialSourceGroup"), QStringLiteral("FS_GROUP"), {}));
    c.add(codeList(QStringLiteral("TdsnProjectPlaces"), QStringLiteral("PP_PROJ_PLACE"), QStringLiteral("Place"),
                   { text(QStringLiteral("CODE"), 20) }, true));
    c.add(codeList(QStringLiteral("TdsnProjectTenab"), QStringLiteral("PP_PROJ_TENAB"), QStringLiteral("Tenab"), {}, true));
    c.add(codeList(QStringLiteral("TdsnProjectRatio"), QStringLiteral("PP_PROJ_RATIO"), QStringLiteral("Ratio"), {}, true));
    c.add(codeList(QStringLiteral("TdsnProjectIpr"), QStringLiteral("PP_PROJ_IPR"), QStringLiteral("Ipr"), {}, true));
    c.add(codeList(QStringLiteral("TdsnApproachType"), QStringLiteral("PP_APPROACH_TYPE"), {}));
    c.add(codeList(QStringLiteral("TdsnProjectBillCat"), QStringLiteral("PP_BILL_CAT"), {}));
    c.add(codeList(QStringLiteral("TdsnProjectBillPha"), QStringLiteral("PP_BILL_PHA"), {}, { externalSource }));
    c.add(codeList(QStringLiteral("TdsnProjectDeciAgency"), QStringLiteral("PP_DECI_AGENCY"), {}, {}, true));
    c.add(codeList(QStringLiteral("TdsnProjectDeciType"), QStringLiteral("PP_DECI_TYPE"), {}, {}, true));
    c.add(codeList(QStringLiteral("TdsnProjectInciCoge"), QStringLiteral("PP_INCI_COGE"), {}, {}, true));
    c.add(codeList(QStringLiteral("TdsnProjectTaskType"), QStringLiteral("PP_TASK_TYPE"), {}));
    c.add(codeList(QStringLiteral("TdsnProjectPeriodType"), QStringLiteral("PP_PERIOD_TYPE"), {}));
    c.add(codeList(QStringLiteral("TdsnBondState"), QStringLiteral("PP_BOND_STATE"), {}));
    c.add(codeList(QStringLiteral("TdsnOrganizationForm"), QStringLiteral("RO_SUBJ_FORM"), {}));

    Module donors = codeList(QStringLiteral("TdsnFinancialDonator"), QStringLiteral("FS_DON"),
                             QStringLiteral("Financial_Donator"), { text(QStringLiteral("DESCRIPTION"), 2000) });
    c.add(donors);
    Module sources = codeList(QStringLiteral("TdsnFinancialSource"), QStringLiteral("FS_SRC"),
                              QStringLiteral("Financial_Source"),
                              { id(QStringLiteral("ID_DON")), id(QStringLiteral("ID_GROUP")), externalSource,
                                text(QStringLiteral("DESCRIPTION"), 2000) });
    sources.joined = { { QStringLiteral("DONATOR_NAME"), ColumnType::Text, 200,
                         QStringLiteral("(SELECT d.NAME FROM FS_DON d WHERE d.ID = t.ID_DON)") },
                       { QStringLiteral("GROUP_NAME"), ColumnType::Text, 200,
                         QStringLiteral("(SELECT g.NAME FROM FS_GROUP g WHERE g.ID = t.ID_GROUP)") } };
    // Sources are listed per donor; a missing donor lists none.
    sources.scopeFields = { QStringLiteral("ID_DON") };
    c.add(sources);
}

} // namespace appserver
