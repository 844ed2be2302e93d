#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <string>

namespace appserver {

// Takes the byte array at `index` of a request's "_parameters" out of its text: its values go
// straight into `bytes` and the text keeps null in its place, so that a document of megabytes
// never becomes a tree of JSON values. False when the text has no such array there (the parse of
// the rest then tells what is wrong); throws when a value is not a byte or there are more than
// `most` of them, at the first one too many.
bool takeByteArray(std::string& body, size_t index, qint64 most, QByteArray& bytes);

} // namespace appserver
