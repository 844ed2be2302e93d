#pragma once

#include "platform/MethodValue.h"
#include "platform/ServerError.h"

#include <string>
#include <vector>

// The JSON form of server-method calls and answers. Both the channel and the servers that
// answer it (the substitute server, the fakes in tests) use these.
namespace wire {

using platform::MethodValue;
using platform::ResultKind;
using platform::ServerError;

nlohmann::ordered_json toJson(const MethodValue& value);

// {"_parameters":[p0, p1, ...]}
std::string encodeCall(const std::vector<MethodValue>& params);
// The parameters of a call body; throws ServerError when the body is not a call.
nlohmann::ordered_json decodeCall(const std::string& body);

// {"result":[value]}, or {"result":[]} for NoValue.
std::string encodeResult(const MethodValue& value);
// {"error":message,"code":code}
std::string encodeError(int code, const QString& message);

// Reads a successful answer as the expected kind. An answer that does not fit throws
// ServerError with code 0, naming what is wrong.
MethodValue decodeAnswer(const std::string& body, bool octetStream, ResultKind kind);

// The error that a failed answer (any status but 200) stands for.
ServerError decodeError(int httpStatus, const std::string& body);

} // namespace wire
