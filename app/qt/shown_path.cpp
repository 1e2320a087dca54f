#include "shown_path.h"

#include <QFile>

namespace quenby::app {

std::string EncodePath(const QString& text)
{
    const QByteArray bytes = QFile::encodeName(text);
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

QString DecodePath(const std::string& bytes)
{
    return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

} // namespace quenby::app
