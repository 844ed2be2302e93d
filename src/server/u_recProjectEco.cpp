/*
 * Gives eleven kinds of economic project record their JSON keys and class names. Each describe
 * method builds its class info on the first call and returns the same object afterwards. Fields go
 * through kindField, because a member may be inherited from a base that several kinds share. Two
 * helper templates hold the key lists that pairs of kinds have in common; the other kinds spell
 * out their own. The constant at the end calls the describe methods at program start.
 */
#include "server/u_recProjectEco.h"

#include "server/FieldCodec.h"

namespace {

// A field of T whose member may sit in a base shared by several kinds.
template <class T, class M, class Base>
std::unique_ptr<wire::FieldBase> kindField(std::string name, M Base::*pointer)
{
    // For an inherited member, &T::Id has the type of a pointer into the base, not into T, so
    // field could not take T from it. Here T is named by the caller while M and Base are deduced,
    // and the cast turns the base pointer into one of T. This conversion is valid for an
    // accessible, unambiguous, non-virtual base. When T itself declares the member, Base equals T
    // and the cast changes nothing.
    return wire::field<T, M>(std::move(name), static_cast<M T::*>(pointer));
}

// Serves the Din and Dou records, whose keys are the same and whose type names differ. It has no
// static of its own and declares on each call, so the calling describe method keeps the result.
template <class T> const wire::ClassInfo& declareVoucher(const char* type)
{
    // T must have or inherit a member of each of these names, or the instantiation does not
    // compile. A key added here appears in both kinds at once.
    return wire::declare<T>(type, kindField<T>("Id", &T::Id), kindField<T>("IdProj", &T::IdProj),
        kindField<T>("Org", &T::Org), kindField<T>("AgendNumber", &T::AgendNumber),
        kindField<T>("DocType", &T::DocType), kindField<T>("Description", &T::Description),
        kindField<T>("MakeDate", &T::MakeDate), kindField<T>("DueDate", &T::DueDate),
        kindField<T>("Ico", &T::Ico), kindField<T>("ContractorName", &T::ContractorName),
        kindField<T>("BankNumber", &T::BankNumber), kindField<T>("BankCode", &T::BankCode),
        kindField<T>("DocYear", &T::DocYear), kindField<T>("PolPar", &T::PolPar),
        kindField<T>("PolPol", &T::PolPol), kindField<T>("PolOrj", &T::PolOrj),
        kindField<T>("PolUz", &T::PolUz), kindField<T>("CostCover", &T::CostCover),
        kindField<T>("Cost", &T::Cost), kindField<T>("State", &T::State));
}

// Serves the Tdi and Tdo records in the way declareVoucher serves its pair.
template <class T> const wire::ClassInfo& declareTransfer(const char* type)
{
    // Of the twenty keys, sixteen are those of declareVoucher. The other four are an In and an Out
    // pair of bank number and code, in place of one bank pair with Ico and ContractorName.
    return wire::declare<T>(type, kindField<T>("Id", &T::Id), kindField<T>("IdProj", &T::IdProj),
        kindField<T>("Org", &T::Org), kindField<T>("AgendNumber", &T::AgendNumber),
        kindField<T>("DocType", &T::DocType), kindField<T>("Description", &T::Description),
        kindField<T>("MakeDate", &T::MakeDate), kindField<T>("DueDate", &T::DueDate),
        kindField<T>("BankNumberIn", &T::BankNumberIn), kindField<T>("BankNumberOut", &T::BankNumberOut),
        kindField<T>("BankCodeIn", &T::BankCodeIn), kindField<T>("BankCodeOut", &T::BankCodeOut),
        kindField<T>("DocYear", &T::DocYear), kindField<T>("PolPar", &T::PolPar),
        kindField<T>("PolPol", &T::PolPol), kindField<T>("PolOrj", &T::PolOrj),
        kindField<T>("PolUz", &T::PolUz), kindField<T>("CostCover", &T::CostCover),
        kindField<T>("Cost", &T::Cost), kindField<T>("State", &T::State));
}

} // namespace

const wire::ClassInfo& TProjectEcoConRecord::describe()
{
    using T = TProjectEcoConRecord;
    // This kind has OrgNumber beside AgendNumber, a single date, ContractDate, and neither DocType
    // nor bank keys.
    static const auto& info = wire::declare<T>("u_recProjectEco.TProjectEcoConRecord",
        kindField<T>("Id", &T::Id), kindField<T>("IdProj", &T::IdProj), kindField<T>("Org", &T::Org),
        kindField<T>("AgendNumber", &T::AgendNumber), kindField<T>("OrgNumber", &T::OrgNumber),
        kindField<T>("Description", &T::Description), kindField<T>("ContractDate", &T::ContractDate),
        kindField<T>("Ico", &T::Ico), kindField<T>("ContractorName", &T::ContractorName),
        kindField<T>("DocYear", &T::DocYear), kindField<T>("PolPar", &T::PolPar),
        kindField<T>("PolPol", &T::PolPol), kindField<T>("PolOrj", &T::PolOrj),
        kindField<T>("PolUz", &T::PolUz), kindField<T>("CostCover", &T::CostCover),
        kindField<T>("Cost", &T::Cost), kindField<T>("State", &T::State));
    return info;
}

const wire::ClassInfo& TProjectEcoOrdRecord::describe()
{
    using T = TProjectEcoOrdRecord;
    // The keys are those of the Con record, except that MakeDate and SupplyDate replace
    // ContractDate: eighteen keys against seventeen.
    static const auto& info = wire::declare<T>("u_recProjectEco.TProjectEcoOrdRecord",
        kindField<T>("Id", &T::Id), kindField<T>("IdProj", &T::IdProj), kindField<T>("Org", &T::Org),
        kindField<T>("AgendNumber", &T::AgendNumber), kindField<T>("OrgNumber", &T::OrgNumber),
        kindField<T>("Description", &T::Description), kindField<T>("MakeDate", &T::MakeDate),
        kindField<T>("SupplyDate", &T::SupplyDate), kindField<T>("Ico", &T::Ico),
        kindField<T>("ContractorName", &T::ContractorName), kindField<T>("DocYear", &T::DocYear),
        kindField<T>("PolPar", &T::PolPar), kindField<T>("PolPol", &T::PolPol),
        kindField<T>("PolOrj", &T::PolOrj), kindField<T>("PolUz", &T::PolUz),
        kindField<T>("CostCover", &T::CostCover), kindField<T>("Cost", &T::Cost),
        kindField<T>("State", &T::State));
    return info;
}

const wire::ClassInfo& TProjectEcoBilRecord::describe()
{
    using T = TProjectEcoBilRecord;
    // The list matches declareVoucher but for one key, DeliverDate where the helper has MakeDate,
    // so the helper cannot be used for it. A change to the common keys has to be made in both
    // places.
    static const auto& info = wire::declare<T>("u_recProjectEco.TProjectEcoBilRecord",
        kindField<T>("Id", &T::Id), kindField<T>("IdProj", &T::IdProj), kindField<T>("Org", &T::Org),
        kindField<T>("AgendNumber", &T::AgendNumber), kindField<T>("DocType", &T::DocType),
        kindField<T>("Description", &T::Description), kindField<T>("DeliverDate", &T::DeliverDate),
        kindField<T>("DueDate", &T::DueDate), kindField<T>("Ico", &T::Ico),
        kindField<T>("ContractorName", &T::ContractorName), kindField<T>("BankNumber", &T::BankNumber),
        kindField<T>("BankCode", &T::BankCode), kindField<T>("DocYear", &T::DocYear),
        kindField<T>("PolPar", &T::PolPar), kindField<T>("PolPol", &T::PolPol),
        kindField<T>("PolOrj", &T::PolOrj), kindField<T>("PolUz", &T::PolUz),
        kindField<T>("CostCover", &T::CostCover), kindField<T>("Cost", &T::Cost),
        kindField<T>("State", &T::State));
    return info;
}

const wire::ClassInfo& TProjectEcoDinRecord::describe()
{
    // The static reference makes the helper run once for this class, even when several threads
    // make the first call together.
    static const auto& info = declareVoucher<TProjectEcoDinRecord>("u_recProjectEco.TProjectEcoDinRecord");
    return info;
}

const wire::ClassInfo& TProjectEcoDouRecord::describe()
{
    // A different T gives a separate instantiation, so this class info is distinct from that of
    // the Din record despite equal keys.
    static const auto& info = declareVoucher<TProjectEcoDouRecord>("u_recProjectEco.TProjectEcoDouRecord");
    return info;
}

const wire::ClassInfo& TProjectEcoTdiRecord::describe()
{
    // The type string is passed separately from the template argument, and nothing here compares
    // them; both must name the same class.
    static const auto& info = declareTransfer<TProjectEcoTdiRecord>("u_recProjectEco.TProjectEcoTdiRecord");
    return info;
}

const wire::ClassInfo& TProjectEcoTdoRecord::describe()
{
    // In and Out keep their meaning as key names in both transfer kinds; the mapping does not swap
    // them for this one.
    static const auto& info = declareTransfer<TProjectEcoTdoRecord>("u_recProjectEco.TProjectEcoTdoRecord");
    return info;
}

const wire::ClassInfo& TProjectEcoDabRecord::describe()
{
    using T = TProjectEcoDabRecord;
    // Amounts travel as CostIn, CostOut and Cost, all three mapped as stored, with no sum or
    // difference taken here. CostCover and AgendNumber, present in the voucher and transfer kinds,
    // are absent.
    static const auto& info = wire::declare<T>("u_recProjectEco.TProjectEcoDabRecord",
        kindField<T>("Id", &T::Id), kindField<T>("IdProj", &T::IdProj), kindField<T>("Org", &T::Org),
        kindField<T>("Description", &T::Description), kindField<T>("DocNumber", &T::DocNumber),
        kindField<T>("BankNumber", &T::BankNumber), kindField<T>("BankCode", &T::BankCode),
        kindField<T>("DocYear", &T::DocYear), kindField<T>("PolPar", &T::PolPar),
        kindField<T>("PolPol", &T::PolPol), kindField<T>("PolOrj", &T::PolOrj),
        kindField<T>("PolUz", &T::PolUz), kindField<T>("CostIn", &T::CostIn),
        kindField<T>("CostOut", &T::CostOut), kindField<T>("Cost", &T::Cost),
        kindField<T>("State", &T::State), kindField<T>("DueDate", &T::DueDate));
    return info;
}

const wire::ClassInfo& TProjectEcoTrdRecord::describe()
{
    using T = TProjectEcoTrdRecord;
    // The key is AgentNumber with a t, where other kinds have AgendNumber, so shared code cannot
    // read both under one name. The day is split into DocYear, DocMonth and DocDay instead of a
    // date member, and DocState is a field apart from State.
    static const auto& info = wire::declare<T>("u_recProjectEco.TProjectEcoTrdRecord",
        kindField<T>("Id", &T::Id), kindField<T>("IdProj", &T::IdProj), kindField<T>("Org", &T::Org),
        kindField<T>("AgentNumber", &T::AgentNumber), kindField<T>("DocNumber", &T::DocNumber),
        kindField<T>("DocType", &T::DocType), kindField<T>("DocState", &T::DocState),
        kindField<T>("Description", &T::Description), kindField<T>("DocYear", &T::DocYear),
        kindField<T>("DocMonth", &T::DocMonth), kindField<T>("DocDay", &T::DocDay),
        kindField<T>("PolPar", &T::PolPar), kindField<T>("PolPol", &T::PolPol),
        kindField<T>("PolOrj", &T::PolOrj), kindField<T>("PolUz", &T::PolUz),
        kindField<T>("CostIn", &T::CostIn), kindField<T>("CostOut", &T::CostOut),
        kindField<T>("Cost", &T::Cost), kindField<T>("State", &T::State));
    return info;
}

const wire::ClassInfo& TProjectEcoBudRecord::describe()
{
    using T = TProjectEcoBudRecord;
    // Four amounts replace the single Cost of the other kinds, so code that reads Cost from any
    // record finds no such key here. CostReserverd is spelled alike in key and member; altering
    // the string alone would still compile but change the JSON.
    static const auto& info = wire::declare<T>("u_recProjectEco.TProjectEcoBudRecord",
        kindField<T>("Id", &T::Id), kindField<T>("IdProj", &T::IdProj), kindField<T>("Org", &T::Org),
        kindField<T>("Description", &T::Description), kindField<T>("DocYear", &T::DocYear),
        kindField<T>("PolPar", &T::PolPar), kindField<T>("PolPol", &T::PolPol),
        kindField<T>("PolOrj", &T::PolOrj), kindField<T>("PolUz", &T::PolUz),
        kindField<T>("CostRevised", &T::CostRevised), kindField<T>("CostReserverd", &T::CostReserverd),
        kindField<T>("CostPumped", &T::CostPumped), kindField<T>("CostBalanced", &T::CostBalanced),
        kindField<T>("State", &T::State));
    return info;
}

const wire::ClassInfo& TProjectEcoAssRecord::describe()
{
    using T = TProjectEcoAssRecord;
    // Only PolOrj is taken from the group of Pol keys that the other kinds carry, and PolBuild is
    // added. There is no DocYear; the record has four separate dates instead: ObtainDate,
    // InsertionDate, RecordDate and AccountDate.
    static const auto& info = wire::declare<T>("u_recProjectEco.TProjectEcoAssRecord",
        kindField<T>("Id", &T::Id), kindField<T>("IdProj", &T::IdProj), kindField<T>("Org", &T::Org),
        kindField<T>("InvNumber", &T::InvNumber), kindField<T>("SerialNumber", &T::SerialNumber),
        kindField<T>("AssetType", &T::AssetType), kindField<T>("Name", &T::Name),
        kindField<T>("TechName", &T::TechName), kindField<T>("ObtainDate", &T::ObtainDate),
        kindField<T>("InsertionDate", &T::InsertionDate), kindField<T>("CostAccount", &T::CostAccount),
        kindField<T>("CostUnit", &T::CostUnit), kindField<T>("PolOrj", &T::PolOrj),
        kindField<T>("PolBuild", &T::PolBuild), kindField<T>("DocNumber", &T::DocNumber),
        kindField<T>("Cost", &T::Cost), kindField<T>("Invoiced", &T::Invoiced),
        kindField<T>("Description", &T::Description), kindField<T>("MovementCode", &T::MovementCode),
        kindField<T>("MovementName", &T::MovementName), kindField<T>("RecordDate", &T::RecordDate),
        kindField<T>("AccountDate", &T::AccountDate), kindField<T>("AssetClass", &T::AssetClass),
        kindField<T>("State", &T::State));
    return info;
}

namespace {
// Lists all eleven kinds; a new kind needs its own call here to be declared at program start. The
// order of the calls does not matter to the describe methods, since none uses another's result. A
// function-local static is initialized on first use, so a describe call made earlier from
// elsewhere also gets a complete class info.
[[maybe_unused]] const bool recProjectEcoRegistered
    = (TProjectEcoConRecord::describe(), TProjectEcoOrdRecord::describe(), TProjectEcoBilRecord::describe(),
        TProjectEcoTdiRecord::describe(), TProjectEcoTdoRecord::describe(), TProjectEcoDinRecord::describe(),
        TProjectEcoDouRecord::describe(), TProjectEcoDabRecord::describe(), TProjectEcoTrdRecord::describe(),
        TProjectEcoBudRecord::describe(), TProjectEcoAssRecord::describe(), true);
} // namespace
