#include "fuzz/FuzzTarget.h"
#include "platform/FastTableReader.h"
#include "platform/JsonDepth.h"
#include "platform/JsonText.h"
#include "platform/MethodWire.h"
#include "platform/StreamedAnswer.h"

#include <cstdlib>

using namespace platform;

// Any answer text is read or refused with a ServerError, for every expected kind; what the quick
// table reader accepts, the general reader reads the same (it is not too deep for it); and the
// streamed reader reads a table where the tree of the whole answer (to its last byte) does, and the same.
KORMID_FUZZ_TARGET(fuzz_method_answer)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    for (const ResultKind kind :
        { ResultKind::None, ResultKind::Table, ResultKind::Json, ResultKind::Stream, ResultKind::Int64,
            ResultKind::Text, ResultKind::Boolean, ResultKind::DateTime, ResultKind::Object }) {
        try {
            wire::decodeAnswer(body, false, kind);
        } catch (const ServerError&) {
        }
    }
    (void)wire::decodeError(500, body);

    const auto quick = wire::readTableAnswer(body);
    if (quick && !wire::jsonDepthWithin(body))
        std::abort(); // the general reader refuses what is too deep
    if (quick) {
        const auto json = wire::parseWhole<nlohmann::ordered_json>(body);
        if (json.is_discarded())
            std::abort();
        try {
            if (!(ResultTable::fromWire(json["result"].back()) == *quick))
                std::abort();
        } catch (const ResultTableError&) {
            std::abort();
        }
    }
    if (wire::jsonDepthWithin(body)) {
        const auto json = wire::parseWhole<nlohmann::ordered_json>(body);
        std::optional<ResultTable> tree;
        if (!json.is_discarded() && json.is_object() && json.contains("result") && json["result"].is_array()
            && !json["result"].empty()) {
            try {
                tree = ResultTable::fromWire(json["result"].back());
            } catch (const ResultTableError&) {
            }
        }
        std::optional<ResultTable> streamed;
        try {
            streamed = std::get<ResultTable>(wire::readAnswerStreamed(body, ResultKind::Table));
        } catch (const ServerError&) {
        }
        if (tree.has_value() != streamed.has_value() || (tree && !(*tree == *streamed)))
            std::abort();
    }
    return 0;
}
