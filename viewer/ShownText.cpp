/*
 * Turns raw bytes into display text: as UTF-8 when they decode cleanly, otherwise byte by byte as
 * Latin-1, so malformed input still shows every byte as some character.
 */
#include "ShownText.h"

#include <QByteArray>
#include <QStringDecoder>

namespace mirkal::viewer {

QString ShownText(const std::string& bytes) {
    const QByteArray text = QByteArray::fromStdString(bytes);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8(text);
    return utf8.hasError() ? QString::fromLatin1(text) : decoded;
}

} // namespace mirkal::viewer
