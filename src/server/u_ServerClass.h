#pragma once

#include "platform/ServerMethodClient.h"

#include <functional>

// The typed proxies of the server modules: one class per module, one operation per server
// method the client calls, in the module's order, with the server's parameter names and types.
// Each module below is its whole declaration; the mechanism is platform::ServerMethodClient.
//
// Ownership: arguments are taken by value or reference and results returned by value
// (tables, JSON, streams) or as std::unique_ptr (record objects; null when the server answers
// null). Nothing is freed behind the caller's back.

class TResultRecord;
class TUserInfo;
class TServerInfo;
class TOrganizationRecord;
class TContactRecord;

#define KORMID_RECORD_TYPE_NAME(Record)                                                                      \
    template <> struct platform::RecordTypeName<Record> {                                                    \
        static constexpr const char* name = #Record;                                                         \
    };
KORMID_RECORD_TYPE_NAME(TResultRecord)
KORMID_RECORD_TYPE_NAME(TUserInfo)
KORMID_RECORD_TYPE_NAME(TServerInfo)
KORMID_RECORD_TYPE_NAME(TOrganizationRecord)
KORMID_RECORD_TYPE_NAME(TContactRecord)
#undef KORMID_RECORD_TYPE_NAME

namespace dsn {
using namespace platform::param;
using platform::DateTime;
using platform::ResultTable;
using Written = std::unique_ptr<TResultRecord>;
} // namespace dsn

#define KORMID_PROXY_CLASS(Module, ClassName)                                                                \
    class ClassName : public platform::ServerMethodClient {                                                  \
    public:                                                                                                  \
        explicit ClassName(platform::ServerChannel& channel)                                                 \
            : ServerMethodClient(channel, QStringLiteral(#Module))                                           \
        {                                                                                                    \
        }

// `Tdsn<Module>Client` of the server module `Tdsn<Module>`.
#define KORMID_PROXY(Module) KORMID_PROXY_CLASS(Module, Module##Client)

// The uniform method set; `Rec` is the name of the record parameter of the write methods.
#define U_GETRESULTLIMIT                                                                                     \
    KORMID_METHOD(                                                                                           \
        getResultLimit, dsn::ResultTable, dsn::Int32<"From">, dsn::Int32<"Count">, dsn::String<"Store">)
#define U_GETRESULT KORMID_METHOD(getResult, dsn::ResultTable, dsn::String<"Store">)
#define U_GETRECORD KORMID_METHOD(getRecord, dsn::ResultTable, dsn::Int64<"ID">)
#define U_SETFILTR KORMID_METHOD(setFiltr, void, dsn::Json<"Condition">, dsn::String<"Store">)
#define U_SETORDER KORMID_METHOD(setOrder, void, dsn::Json<"Fields">, dsn::String<"Store">)
#define U_GETRECORDCOUNT KORMID_METHOD(getRecordCount, qint64, dsn::String<"Store">)
#define U_WRITE(method, Rec)                                                                                 \
    KORMID_METHOD(method, dsn::Written, dsn::Json<Rec>, dsn::String<"Store">, dsn::Boolean<"GetPosition">)
#define U_ADD(Rec) U_WRITE(addRecord, Rec)
#define U_UPD(Rec) U_WRITE(updRecord, Rec)
#define U_DEL(Rec) U_WRITE(delRecord, Rec)
#define U_UNDEL(Rec) U_WRITE(undelRecord, Rec)
// getResultLimit, getResult, getRecord, setFiltr, setOrder, getRecordCount
#define U_READS U_GETRESULTLIMIT U_GETRESULT U_GETRECORD U_SETFILTR U_SETORDER U_GETRECORDCOUNT
// getResultLimit, setFiltr, setOrder, getRecordCount: a paged list only
#define U_PAGED U_GETRESULTLIMIT U_SETFILTR U_SETORDER U_GETRECORDCOUNT
#define U_WHOLE(Rec) U_READS U_ADD(Rec) U_UPD(Rec) U_DEL(Rec) U_UNDEL(Rec)
// A write keyed by id: unlockProject, lockBill, ...
#define U_BY_ID(method)                                                                                      \
    KORMID_METHOD(method, dsn::Written, dsn::Int64<"ID">, dsn::String<"Store">, dsn::Boolean<"GetPosition">)
// A read keyed by one 64-bit id in place of a store.
#define U_KEYED(method, Key) KORMID_METHOD(method, dsn::ResultTable, dsn::Int64<Key>)

#include "server/u_ServerModules.inc"

// Every module declared above, for tests and tools that walk the catalogue; `proxy` is false
// for the modules read only through server-method tables.
struct ServerModuleEntry {
    QString module;
    bool proxy;
    std::function<std::unique_ptr<platform::ServerMethodClient>(platform::ServerChannel&)> create;
};
const std::vector<ServerModuleEntry>& serverModuleCatalogue();
