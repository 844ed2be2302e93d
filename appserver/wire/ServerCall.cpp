#include "appserver/sched/TimeBound.h"
#include "appserver/sched/WriteTurns.h"
#include "appserver/store/Errors.h"
#include "appserver/store/TooLong.h"
#include "appserver/wire/AppServer.h"
#include "appserver/wire/ByteArrayParam.h"
#include "appserver/wire/RequestJson.h"
#include "appserver/wire/ServerWire.h"
#include "platform/JsonDepth.h"
#include "platform/JsonText.h"

using namespace Qt::StringLiterals;

// A method's call and its answer: an upload's early check of its record, the opening and the
// closing of a session, and a call's body parsed, run and answered.

namespace appserver {

bool AppServer::hasPrecheck(const RequestBudget& budget)
{
    // Through a session's filters the body is cipher text until it has come whole.
    return budget.upload && budget.found && budget.found->precheck && budget.session
        && budget.session->filters.empty();
}

namespace {

// Below the bulk line, a body of many small values costs its tree, 16 bytes a "0,": one account's
// 32 calls of 494,000 values each, just under the line, took every worker and the processors from
// everybody's page turns.
bool manyValues(std::string_view body)
{
    constexpr qint64 bulkValues = qint64(BulkBodyBytes) / TreeBytesPerValue;
    return jsonValueWeight(body, bulkValues) >= bulkValues;
}

// The keyed write's turn, taken before the call runs; its end tells RememberedWrites what became of
// the call on every way out.
class KeyedWriteTurn {
public:
    KeyedWriteTurn(RememberedWrites& writes, qint64 account, std::string key)
        : m_writes(writes)
        , m_account(account)
        , m_key(std::move(key))
    {
    }
    ~KeyedWriteTurn()
    {
        if (m_running)
            m_writes.finished(m_account, m_key, std::move(m_answer));
    }
    KeyedWriteTurn(const KeyedWriteTurn&) = delete;
    KeyedWriteTurn& operator=(const KeyedWriteTurn&) = delete;

    RememberedWrites::Turn take(const QString& call, std::size_t bodyHash, std::chrono::milliseconds wait)
    {
        RememberedWrites::Turn turn = m_writes.take(m_account, m_key, call, bodyHash, wait);
        m_running = turn.kind == RememberedWrites::Turn::Kind::Run;
        return turn;
    }
    // The call went through with this answer, before any filter.
    void answered(std::string body) { m_answer = std::move(body); }
    void failed() { m_answer.reset(); }
    bool running() const { return m_running; }

private:
    RememberedWrites& m_writes;
    const qint64 m_account;
    const std::string m_key;
    bool m_running = false;
    std::optional<std::string> m_answer;
};

} // namespace

bool AppServer::runsOnBulk(const RequestBudget& budget, std::string_view body)
{
    if (budget.upload)
        return false; // on the upload workers
    if (body.size() >= BulkBodyBytes)
        return true;
    // Through a session's filters the text is cipher: counted once deciphered (decipher()).
    return budget.session && budget.session->filters.empty() && manyValues(body);
}

bool AppServer::decipher(RequestBudget& budget, std::string& body)
{
    if (budget.kind != RequestBudget::Kind::Call || budget.upload || budget.deciphered || !budget.session
        || budget.session->filters.empty())
        return false;
    try {
        body = filterIn(*budget.session, QByteArray::fromStdString(body)).toStdString();
    } catch (const std::exception&) {
        return false; // the call itself tells what is wrong
    }
    budget.deciphered = true;
    return manyValues(body);
}

std::optional<WireReply> AppServer::precheck(RequestBudget& budget, std::string_view first)
{
    if (!wire::jsonDepthWithin(first))
        return std::nullopt; // the checks of the whole call tell what is wrong
    const nlohmann::json record = wire::parseWhole<nlohmann::json>(first);
    if (record.is_discarded())
        return std::nullopt;
    Session& session = *budget.session;
    try {
        CallContext ctx { m_storage, m_sessions, m_config, session.user, session, m_jobs };
        budget.found->precheck(ctx, record);
        return std::nullopt;
    } catch (const ServerError& e) {
        WireReply r = reply(&session, 500, errorBody(e.code(), e.message()), jsonType);
        if (budget.inFlight != nullptr)
            r.headers.push_back(sessionHeader(session));
        r.close = true; // the document's bytes go unread
        return r;
    }
}

WireReply AppServer::answer(RequestBudget& budget, std::string body)
{
    if (budget.kind == RequestBudget::Kind::Open) {
        nlohmann::ordered_json out;
        out["result"] = { "Linux" };
        nlohmann::ordered_json filters = nlohmann::ordered_json::object();
        for (const ConfigFilter& f : m_config.filters)
            filters[f.id.toStdString()] = nlohmann::ordered_json::object();
        out["filters"] = filters;
        // [ext] So that the client refuses a larger document before it sends it.
        out["maxDocumentBytes"] = m_config.maxDocumentBytes;
        WireReply r = reply(nullptr, 200, out.dump(), jsonType);
        r.headers.push_back(sessionHeader(*budget.session));
        return r;
    }
    if (budget.kind == RequestBudget::Kind::Close) {
        // Only the session the request names as its own; an unknown one was refused in front.
        if (budget.session)
            m_sessions.close(budget.session->id);
        return reply(nullptr, 200, R"({"result":[]})", jsonType);
    }
    return call(budget, std::move(body));
}

WireReply AppServer::call(RequestBudget& budget, std::string received)
{
    Session& session = *budget.session;
    const QString& module = budget.module;
    const QString& method = budget.method;
    const Method& found = *budget.found;
    // A call with its own password answers without the session it had for itself.
    const bool named = budget.inFlight != nullptr;
    // From the call's start on its worker: its wait for one is the fair turns' to bound.
    const TimeBound bound(std::chrono::seconds(m_config.callSeconds));
    // Its saves take their turns at the write lock as the account's.
    const WriteTurns::Caller caller(session.user.authId);
    WireReply r;
    // [ext] A write with the client's key: its answer is kept for a retry of it (RememberedWrites).
    std::optional<KeyedWriteTurn> keyed;
    if (!budget.requestKey.empty())
        keyed.emplace(m_rememberedWrites, session.user.authId, budget.requestKey);
    try {
        if (const auto refused = refusedBefore(budget, received))
            throw ServerBusy(CodeGeneral, *refused);
        if (!session.filters.empty() && !budget.deciphered)
            received = filterIn(session, QByteArray::fromStdString(received)).toStdString();
        // A document's bytes go straight into bytes; the rest of the text is parsed as usual.
        QByteArray bytes;
        bool bytesTaken = false;
        if (const auto at = bytesParameter(found.signature))
            bytesTaken = takeByteArray(received, *at, m_config.maxDocumentBytes, bytes);
        const std::string_view body = received;
        const std::size_t bodyHash
            = keyed ? std::hash<std::string_view>()(body) ^ (std::size_t(qHash(bytes)) << 1) : 0;
        if (!wire::jsonDepthWithin(body))
            throw badRequest(u"JSON je zanořen hlouběji než %1 úrovní."_s.arg(wire::MaxJsonDepth));
        // A tree costs tens of bytes a value, whatever the text spends on it.
        const qint64 values = jsonValueWeight(body, m_config.maxJsonValues);
        if (values > m_config.maxJsonValues)
            throw badRequest(u"požadavek má více než %1 hodnot JSON."_s.arg(m_config.maxJsonValues));
        // ... and it counts with the body's room, taken before it is built: a body of many small
        // values (16 bytes a node for every two bytes of "0,") held eight times its text, and one
        // account's calls on every worker held a quarter of a gigabyte. An upload's is its record's.
        if (budget.bodyRoom && !budget.bodyRoom->growWithinPart(values * TreeBytesPerValue))
            throw ServerBusy(CodeGeneral, bodiesFullMessage());
        const nlohmann::json request = parseRequestJson(body);
        std::optional<std::string> repeated; // the answer of the key's first call
        std::string().swap(received); // the tree holds what is left of it
        if (request.is_discarded() || !request.is_object())
            throw badRequest(u"tělo požadavku není objekt JSON."_s);
        static const nlohmann::json noParameters = nlohmann::json::array();
        const nlohmann::json& parameters
            = request.contains("_parameters") ? request["_parameters"] : noParameters;
        if (!parameters.is_array())
            throw badRequest(u"_parameters není pole."_s);
        if (keyed) {
            if (!RememberedWrites::validKey(budget.requestKey))
                throw badRequest(u"klíč požadavku X-Kormid-Request-Key není platný."_s);
            // A retry waits for its first call at most as long as that call may run.
            const RememberedWrites::Turn turn = keyed->take(
                module + u'.' + method, bodyHash, std::chrono::seconds(m_config.callSeconds + 5));
            switch (turn.kind) {
            case RememberedWrites::Turn::Kind::Run:
                break;
            case RememberedWrites::Turn::Kind::Repeat:
                repeated = turn.body;
                break;
            case RememberedWrites::Turn::Kind::Differs:
                throw ServerError(CodeGeneral,
                    u"Uložení: tento záznam se uložil už při předchozím pokusu, jehož odpověď nedošla, a "
                    "údaje se od té doby změnily; nic dalšího se neuložilo. Zavřete prosím okno a otevřete "
                    "záznam znovu."_s);
            case RememberedWrites::Turn::Kind::StillRunning:
                throw ServerBusy(CodeGeneral,
                    u"Uložení: předchozí pokus o toto uložení ještě probíhá; zkuste to prosím za chvíli "
                    "znovu."_s);
            }
        }
        if (repeated) {
            r = reply(&session, 200, std::move(*repeated), jsonType);
        } else {
            CallContext ctx { m_storage, m_sessions, m_config, session.user, session, m_jobs };
            const SpillScope spill(SpillScope::Room { m_spill, session.user.authId, budget.answerHeld });
            const Sessions::StatesRead statesRead(budget.statesRead);
            Answer a = found.handler(ctx, Params(found.signature, parameters, bytesTaken ? &bytes : nullptr));
            if (keyed && !a.isStream && !a.streamed()) {
                // Kept as made, before the session's filters: a retry comes in another session.
                std::string plain = a.body();
                keyed->answered(plain);
                r = reply(&session, 200, std::move(plain), jsonType);
            } else if (a.isStream && a.blocks && session.filters.empty()) {
                r.headers.emplace_back("Content-Type", "application/octet-stream");
                r.blocks = std::move(a.blocks);
            } else if (a.isStream) {
                // Through a session's filters the bytes go whole, as they need them whole.
                std::string bytes = std::move(a.stream);
                if (a.blocks)
                    while (a.blocks(bytes)) { }
                a.blocks = nullptr;
                r = reply(&session, 200, std::move(bytes), "application/octet-stream");
            } else if (a.streamed() && session.filters.empty()) {
                // A large answer leaves block by block as the socket takes it, each block read back from
                // its spill file by the connection. Through a session's filters it is joined first, as
                // they need it whole.
                r.headers.emplace_back("Content-Type", jsonType);
                r.blocks = a.bodyBlocks();
            } else {
                r = reply(&session, 200, a.body(), jsonType);
            }
        }
    } catch (const NoAnswerRoom& e) {
        answerRefused(budget, e.bound(), e.message());
        r = reply(&session, 503, errorBody(e.code(), e.message()), jsonType);
    } catch (const ServerBusy& e) {
        r = reply(&session, 503, errorBody(e.code(), e.message()), jsonType);
    } catch (const ServerError& e) {
        r = reply(&session, 500, errorBody(e.code(), e.message()), jsonType);
    } catch (const std::exception& e) {
        qWarning("%s.%s failed: %s", qPrintable(module), qPrintable(method), e.what());
        r = reply(&session, 500, errorBody(CodeGeneral, u"Server: vnitřní chyba serveru."_s), jsonType);
    }
    // Whatever it made of rows read in part, or failed with since, the call answers that it took too
    // long, and whether a save of it had committed before.
    if (bound.interrupted()) {
        if (keyed)
            keyed->failed();
        qWarning("%s.%s of account %lld: interrupted after %d s of its work", qPrintable(module),
            qPrintable(method), session.user.authId, m_config.callSeconds);
        r = reply(&session, 500,
            errorBody(CodeGeneral, tooLong(bound.seconds(), bound.committed()).message()), jsonType);
    }
    if (named)
        r.headers.push_back(sessionHeader(session));
    return r;
}

} // namespace appserver
