// A path as the window shows it and takes it back: file-name bytes decoded as the system's file
// names are (QFile::decodeName), and text encoded the same way. Bytes that are not UTF-8 show as
// U+FFFD and do not come back: the path fields keep the bytes they were given (path_edit.h).
#pragma once

#include <QString>

#include <string>

namespace quenby::app {

std::string EncodePath(const QString& text);
QString DecodePath(const std::string& bytes);

} // namespace quenby::app
