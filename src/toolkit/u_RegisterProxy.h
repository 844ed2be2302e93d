/*
 * Gives the register code one run-time interface to server clients whose method sets are fixed at
 * compile time. registerProxy makes a factory for a client type; the factory takes a channel and
 * returns a TRegisterProxyOf that holds its own client on that channel. A read checks at compile
 * time whether the client can take the call, and either forwards it or throws
 * ERegisterMethodMissing. A write picks the client's method by kind and passes it to sendWrite,
 * which hands over the JSON or an object built from it. has answers for a write kind without
 * sending anything.
 */
#pragma once

#include "platform/ResultTable.h"
#include "platform/ServerChannel.h"
#include "platform/ServerMethodClient.h"
#include "server/JsonCodec.h"
#include "server/u_globalRecord.h"

#include <functional>
#include <memory>

// The uniform method set of a server module, as every register calls it, over any typed
// proxy that has it. A register names its proxy class; the methods it lacks are refused here.
class TRegisterProxy {
public:
    // write and has both switch over these values, so a new kind needs a case in each: without
    // one, write throws and has returns false.
    enum class Write { Add, Update, Delete, Renew };

    // The factory hands out proxies as pointers to this base, so deleting one needs the virtual
    // destructor.
    virtual ~TRegisterProxy() = default;
    virtual platform::ResultTable getResultLimit(qint32 From, qint32 Count, const QString& Store) = 0;
    virtual platform::ResultTable getResult(const QString& Store) = 0;
    virtual platform::ResultTable getRecord(qint64 ID) = 0;
    virtual void setFiltr(const wire::Json& Condition, const QString& Store) = 0;
    virtual void setOrder(const wire::Json& Fields, const QString& Store) = 0;
    virtual qint64 getRecordCount(const QString& Store) = 0;
    // The server's answer; null when it answered null.
    virtual std::unique_ptr<TResultRecord> write(
        Write kind, const wire::Json& record, const QString& Store, bool GetPosition)
        = 0;
    virtual bool has(Write kind) const = 0;
};

// A module the register does not call through this method.
class ERegisterMethodMissing : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

using TRegisterProxyFactory = std::function<std::unique_ptr<TRegisterProxy>(platform::ServerChannel&)>;

namespace registers::detail {
// The record class of a write method that takes its record as an object, not as JSON.
template <class Method> struct ObjectRecordOf;
// Matches a ServerMethod whose first parameter after the result is an Object, and takes the record
// type out of it. The primary template has no body, so a method of another shape that also refuses
// JSON stops the build instead of failing at run time.
template <auto Name, class Result, auto Param, class Record, class... Rest>
struct ObjectRecordOf<platform::ServerMethod<Name, Result, platform::param::Object<Param, Record>, Rest...>> {
    using type = Record;
};

// Sends a write in the form its method takes: the JSON as it is, or the record read back from it.
template <class Method>
std::unique_ptr<TResultRecord> sendWrite(
    const Method& method, const wire::Json& record, const QString& Store, bool GetPosition)
{
    // The test depends on the template's Method, so a call that does not fit makes the condition
    // false and is no error. The branch not taken is not instantiated, so ObjectRecordOf is not
    // asked about a method that takes JSON.
    if constexpr (requires { method(record, Store, GetPosition); }) {
        return method(record, Store, GetPosition);
    } else {
        using Record = typename ObjectRecordOf<Method>::type;
        // The record stays owned here and lives until the call has returned; the method gets a
        // bare pointer.
        const std::unique_ptr<Record> object = Record::FromJSON(record);
        return method(object.get(), Store, GetPosition);
    }
}
} // namespace registers::detail

// Client must be constructible from the channel and have module(), which names it in the
// exceptions. The uniform methods are optional, as each is tested before use.
template <class Client> class TRegisterProxyOf final : public TRegisterProxy {
public:
    explicit TRegisterProxyOf(platform::ServerChannel& channel)
        : m_client(channel)
    {
    }
    // A module without one of the uniform reads still serves a register that declares its own.
    platform::ResultTable getResultLimit(qint32 From, qint32 Count, const QString& Store) override
    {
        // The choice falls when the template is compiled, so a client without the method still
        // builds and the refusal comes with the call. The else branch needs no return because
        // missing is marked noreturn.
        if constexpr (requires { m_client.getResultLimit(From, Count, Store); })
            return m_client.getResultLimit(From, Count, Store);
        else
            missing("getResultLimit");
    }
    platform::ResultTable getResult(const QString& Store) override
    {
        if constexpr (requires { m_client.getResult(Store); })
            return m_client.getResult(Store);
        else
            missing("getResult");
    }
    platform::ResultTable getRecord(qint64 ID) override
    {
        if constexpr (requires { m_client.getRecord(ID); })
            return m_client.getRecord(ID);
        else
            missing("getRecord");
    }
    void setFiltr(const wire::Json& Condition, const QString& Store) override
    {
        if constexpr (requires { m_client.setFiltr(Condition, Store); })
            m_client.setFiltr(Condition, Store);
        else
            missing("setFiltr");
    }
    void setOrder(const wire::Json& Fields, const QString& Store) override
    {
        if constexpr (requires { m_client.setOrder(Fields, Store); })
            m_client.setOrder(Fields, Store);
        else
            missing("setOrder");
    }
    qint64 getRecordCount(const QString& Store) override
    {
        if constexpr (requires { m_client.getRecordCount(Store); })
            return m_client.getRecordCount(Store);
        else
            missing("getRecordCount");
    }

    // A case returns the server's answer or, when the client has no such member, breaks out to the
    // throw after the switch. For Write::Renew on a client without undelRecord, the return is
    // discarded at compile time, and just the break is left.
    std::unique_ptr<TResultRecord> write(
        Write kind, const wire::Json& record, const QString& Store, bool GetPosition) override
    {
        switch (kind) {
        case Write::Add:
            if constexpr (requires { m_client.addRecord; })
                return registers::detail::sendWrite(m_client.addRecord, record, Store, GetPosition);
            break;
        case Write::Update:
            if constexpr (requires { m_client.updRecord; })
                return registers::detail::sendWrite(m_client.updRecord, record, Store, GetPosition);
            break;
        case Write::Delete:
            if constexpr (requires { m_client.delRecord; })
                return registers::detail::sendWrite(m_client.delRecord, record, Store, GetPosition);
            break;
        case Write::Renew:
            if constexpr (requires { m_client.undelRecord; })
                return registers::detail::sendWrite(m_client.undelRecord, record, Store, GetPosition);
            break;
        }
        throw ERegisterMethodMissing(m_client.module().toStdString() + " has no such write method");
    }

    // Tests that the member exists, not in which form it takes its record. The members named here
    // must match those in write, or a kind reported as present would be refused there.
    bool has(Write kind) const override
    {
        switch (kind) {
        case Write::Add:
            return requires
            {
                m_client.addRecord;
            };
        case Write::Update:
            return requires
            {
                m_client.updRecord;
            };
        case Write::Delete:
            return requires
            {
                m_client.delRecord;
            };
        case Write::Renew:
            return requires
            {
                m_client.undelRecord;
            };
        }
        return false;
    }

private:
    [[noreturn]] void missing(const char* method) const
    {
        throw ERegisterMethodMissing(m_client.module().toStdString() + " has no method " + method);
    }

    Client m_client;
};

// The lambda captures nothing, so the factory can be copied and kept freely. Each call makes a new
// proxy, which the caller owns.
template <class Client> TRegisterProxyFactory registerProxy()
{
    return
        [](platform::ServerChannel& channel) { return std::make_unique<TRegisterProxyOf<Client>>(channel); };
}
