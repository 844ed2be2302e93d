#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <optional>
#include <string>
#include <string_view>

namespace appserver {

// Takes the byte array at `index` of a request's "_parameters" out of its text: its values go
// straight into `bytes` and the text keeps null in its place, so that a document of megabytes
// never becomes a tree of JSON values. False when the text has no such array there (the parse of
// the rest then tells what is wrong); throws when a value is not a byte or there are more than
// `most` of them, at the first one too many.
bool takeByteArray(std::string& body, size_t index, qint64 most, QByteArray& bytes);

// The text of the first of a request's "_parameters" once the whole of it stands in `body` (the
// start of a body still arriving); none before, or when the text is not of that form (the parse
// of the whole call then tells what is wrong).
std::optional<std::string_view> leadingParameter(std::string_view body);

} // namespace appserver
