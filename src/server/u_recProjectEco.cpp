#include "server/u_recProjectEco.h"

#include "server/FieldCodec.h"

namespace {

// A field of T whose member may sit in a base shared by several kinds.
template <class T, class M, class Base>
std::unique_ptr<wire::FieldBase> member(std::string name, M Base::*pointer)
{
    return wire::field<T, M>(std::move(name), static_cast<M T::*>(pointer));
}

template <class T> const wire::ClassInfo& declareVoucher(const char* type)
{
    return wire::declare<T>(type, member<T>("Id", &T::Id), member<T>("IdProj", &T::IdProj),
        member<T>("Org", &T::Org), member<T>("AgendNumber", &T::AgendNumber),
        member<T>("DocType", &T::DocType), member<T>("Description", &T::Description),
        member<T>("MakeDate", &T::MakeDate), member<T>("DueDate", &T::DueDate), member<T>("Ico", &T::Ico),
        member<T>("ContractorName", &T::ContractorName), member<T>("BankNumber", &T::BankNumber),
        member<T>("BankCode", &T::BankCode), member<T>("DocYear", &T::DocYear),
        member<T>("PolPar", &T::PolPar), member<T>("PolPol", &T::PolPol), member<T>("PolOrj", &T::PolOrj),
        member<T>("PolUz", &T::PolUz), member<T>("CostCover", &T::CostCover), member<T>("Cost", &T::Cost),
        member<T>("State", &T::State));
}

template <class T> const wire::ClassInfo& declareTransfer(const char* type)
{
    return wire::declare<T>(type, member<T>("Id", &T::Id), member<T>("IdProj", &T::IdProj),
        member<T>("Org", &T::Org), member<T>("AgendNumber", &T::AgendNumber),
        member<T>("DocType", &T::DocType), member<T>("Description", &T::Description),
        member<T>("MakeDate", &T::MakeDate), member<T>("DueDate", &T::DueDate),
        member<T>("BankNumberIn", &T::BankNumberIn), member<T>("BankNumberOut", &T::BankNumberOut),
        member<T>("BankCodeIn", &T::BankCodeIn), member<T>("BankCodeOut", &T::BankCodeOut),
        member<T>("DocYear", &T::DocYear), member<T>("PolPar", &T::PolPar), member<T>("PolPol", &T::PolPol),
        member<T>("PolOrj", &T::PolOrj), member<T>("PolUz", &T::PolUz), member<T>("CostCover", &T::CostCover),
        member<T>("Cost", &T::Cost), member<T>("State", &T::State));
}

} // namespace

const wire::ClassInfo& TProjectEcoConRecord::describe()
{
    using T = TProjectEcoConRecord;
    static const auto& info = wire::declare<T>("u_recProjectEco.TProjectEcoConRecord",
        member<T>("Id", &T::Id), member<T>("IdProj", &T::IdProj), member<T>("Org", &T::Org),
        member<T>("AgendNumber", &T::AgendNumber), member<T>("OrgNumber", &T::OrgNumber),
        member<T>("Description", &T::Description), member<T>("ContractDate", &T::ContractDate),
        member<T>("Ico", &T::Ico), member<T>("ContractorName", &T::ContractorName),
        member<T>("DocYear", &T::DocYear), member<T>("PolPar", &T::PolPar), member<T>("PolPol", &T::PolPol),
        member<T>("PolOrj", &T::PolOrj), member<T>("PolUz", &T::PolUz), member<T>("CostCover", &T::CostCover),
        member<T>("Cost", &T::Cost), member<T>("State", &T::State));
    return info;
}

const wire::ClassInfo& TProjectEcoOrdRecord::describe()
{
    using T = TProjectEcoOrdRecord;
    static const auto& info = wire::declare<T>("u_recProjectEco.TProjectEcoOrdRecord",
        member<T>("Id", &T::Id), member<T>("IdProj", &T::IdProj), member<T>("Org", &T::Org),
        member<T>("AgendNumber", &T::AgendNumber), member<T>("OrgNumber", &T::OrgNumber),
        member<T>("Description", &T::Description), member<T>("MakeDate", &T::MakeDate),
        member<T>("SupplyDate", &T::SupplyDate), member<T>("Ico", &T::Ico),
        member<T>("ContractorName", &T::ContractorName), member<T>("DocYear", &T::DocYear),
        member<T>("PolPar", &T::PolPar), member<T>("PolPol", &T::PolPol), member<T>("PolOrj", &T::PolOrj),
        member<T>("PolUz", &T::PolUz), member<T>("CostCover", &T::CostCover), member<T>("Cost", &T::Cost),
        member<T>("State", &T::State));
    return info;
}

const wire::ClassInfo& TProjectEcoBilRecord::describe()
{
    using T = TProjectEcoBilRecord;
    static const auto& info = wire::declare<T>("u_recProjectEco.TProjectEcoBilRecord",
        member<T>("Id", &T::Id), member<T>("IdProj", &T::IdProj), member<T>("Org", &T::Org),
        member<T>("AgendNumber", &T::AgendNumber), member<T>("DocType", &T::DocType),
        member<T>("Description", &T::Description), member<T>("DeliverDate", &T::DeliverDate),
        member<T>("DueDate", &T::DueDate), member<T>("Ico", &T::Ico),
        member<T>("ContractorName", &T::ContractorName), member<T>("BankNumber", &T::BankNumber),
        member<T>("BankCode", &T::BankCode), member<T>("DocYear", &T::DocYear),
        member<T>("PolPar", &T::PolPar), member<T>("PolPol", &T::PolPol), member<T>("PolOrj", &T::PolOrj),
        member<T>("PolUz", &T::PolUz), member<T>("CostCover", &T::CostCover), member<T>("Cost", &T::Cost),
        member<T>("State", &T::State));
    return info;
}

const wire::ClassInfo& TProjectEcoDinRecord::describe()
{
    static const auto& info = declareVoucher<TProjectEcoDinRecord>("u_recProjectEco.TProjectEcoDinRecord");
    return info;
}

const wire::ClassInfo& TProjectEcoDouRecord::describe()
{
    static const auto& info = declareVoucher<TProjectEcoDouRecord>("u_recProjectEco.TProjectEcoDouRecord");
    return info;
}

const wire::ClassInfo& TProjectEcoTdiRecord::describe()
{
    static const auto& info = declareTransfer<TProjectEcoTdiRecord>("u_recProjectEco.TProjectEcoTdiRecord");
    return info;
}

const wire::ClassInfo& TProjectEcoTdoRecord::describe()
{
    static const auto& info = declareTransfer<TProjectEcoTdoRecord>("u_recProjectEco.TProjectEcoTdoRecord");
    return info;
}

const wire::ClassInfo& TProjectEcoDabRecord::describe()
{
    using T = TProjectEcoDabRecord;
    static const auto& info = wire::declare<T>("u_recProjectEco.TProjectEcoDabRecord",
        member<T>("Id", &T::Id), member<T>("IdProj", &T::IdProj), member<T>("Org", &T::Org),
        member<T>("Description", &T::Description), member<T>("DocNumber", &T::DocNumber),
        member<T>("BankNumber", &T::BankNumber), member<T>("BankCode", &T::BankCode),
        member<T>("DocYear", &T::DocYear), member<T>("PolPar", &T::PolPar), member<T>("PolPol", &T::PolPol),
        member<T>("PolOrj", &T::PolOrj), member<T>("PolUz", &T::PolUz), member<T>("CostIn", &T::CostIn),
        member<T>("CostOut", &T::CostOut), member<T>("Cost", &T::Cost), member<T>("State", &T::State),
        member<T>("DueDate", &T::DueDate));
    return info;
}

const wire::ClassInfo& TProjectEcoTrdRecord::describe()
{
    using T = TProjectEcoTrdRecord;
    static const auto& info = wire::declare<T>("u_recProjectEco.TProjectEcoTrdRecord",
        member<T>("Id", &T::Id), member<T>("IdProj", &T::IdProj), member<T>("Org", &T::Org),
        member<T>("AgentNumber", &T::AgentNumber), member<T>("DocNumber", &T::DocNumber),
        member<T>("DocType", &T::DocType), member<T>("DocState", &T::DocState),
        member<T>("Description", &T::Description), member<T>("DocYear", &T::DocYear),
        member<T>("DocMonth", &T::DocMonth), member<T>("DocDay", &T::DocDay), member<T>("PolPar", &T::PolPar),
        member<T>("PolPol", &T::PolPol), member<T>("PolOrj", &T::PolOrj), member<T>("PolUz", &T::PolUz),
        member<T>("CostIn", &T::CostIn), member<T>("CostOut", &T::CostOut), member<T>("Cost", &T::Cost),
        member<T>("State", &T::State));
    return info;
}

const wire::ClassInfo& TProjectEcoBudRecord::describe()
{
    using T = TProjectEcoBudRecord;
    static const auto& info = wire::declare<T>("u_recProjectEco.TProjectEcoBudRecord",
        member<T>("Id", &T::Id), member<T>("IdProj", &T::IdProj), member<T>("Org", &T::Org),
        member<T>("Description", &T::Description), member<T>("DocYear", &T::DocYear),
        member<T>("PolPar", &T::PolPar), member<T>("PolPol", &T::PolPol), member<T>("PolOrj", &T::PolOrj),
        member<T>("PolUz", &T::PolUz), member<T>("CostRevised", &T::CostRevised),
        member<T>("CostReserverd", &T::CostReserverd), member<T>("CostPumped", &T::CostPumped),
        member<T>("CostBalanced", &T::CostBalanced), member<T>("State", &T::State));
    return info;
}

const wire::ClassInfo& TProjectEcoAssRecord::describe()
{
    using T = TProjectEcoAssRecord;
    static const auto& info
        = wire::declare<T>("u_recProjectEco.TProjectEcoAssRecord", member<T>("Id", &T::Id),
            member<T>("IdProj", &T::IdProj), member<T>("Org", &T::Org), member<T>("InvNumber", &T::InvNumber),
            member<T>("SerialNumber", &T::SerialNumber), member<T>("AssetType", &T::AssetType),
            member<T>("Name", &T::Name), member<T>("TechName", &T::TechName),
            member<T>("ObtainDate", &T::ObtainDate), member<T>("InsertionDate", &T::InsertionDate),
            member<T>("CostAccount", &T::CostAccount), member<T>("CostUnit", &T::CostUnit),
            member<T>("PolOrj", &T::PolOrj), member<T>("PolBuild", &T::PolBuild),
            member<T>("DocNumber", &T::DocNumber), member<T>("Cost", &T::Cost),
            member<T>("Invoiced", &T::Invoiced), member<T>("Description", &T::Description),
            member<T>("MovementCode", &T::MovementCode), member<T>("MovementName", &T::MovementName),
            member<T>("RecordDate", &T::RecordDate), member<T>("AccountDate", &T::AccountDate),
            member<T>("AssetClass", &T::AssetClass), member<T>("State", &T::State));
    return info;
}

namespace {
[[maybe_unused]] const bool recProjectEcoRegistered
    = (TProjectEcoConRecord::describe(), TProjectEcoOrdRecord::describe(), TProjectEcoBilRecord::describe(),
        TProjectEcoTdiRecord::describe(), TProjectEcoTdoRecord::describe(), TProjectEcoDinRecord::describe(),
        TProjectEcoDouRecord::describe(), TProjectEcoDabRecord::describe(), TProjectEcoTrdRecord::describe(),
        TProjectEcoBudRecord::describe(), TProjectEcoAssRecord::describe(), true);
} // namespace
