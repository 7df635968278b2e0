/*
 * Converts raw disk bytes to QString, either for display with a Latin-1 fallback or for Qt file
 * calls when the bytes survive the round trip.
 */
#include "QtNames.h"

#include <QByteArray>
#include <QFile>
#include <QStringDecoder>

namespace mirkal::viewer {

QString ShownText(const std::string& bytes) {
    const QByteArray text = QByteArray::fromStdString(bytes);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8(text);
    return utf8.hasError() ? QString::fromLatin1(text) : decoded;
}

std::optional<QString> QtFileName(const std::string& path) {
    const QString name = QFile::decodeName(QByteArray::fromStdString(path));
    // Encoding the name back and comparing it catches any bytes that the decoding could not keep.
    if (QFile::encodeName(name).toStdString() != path) return std::nullopt;
    return name;
}

} // namespace mirkal::viewer
