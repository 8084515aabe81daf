// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "utf8.h"

#include <QStringDecoder>

#include "errors.h"

namespace vesk::core {

QString decodeUtf8Strict(std::string_view bytes) {
    // Stateless: a sequence cut off at the end is an error, not something to wait for.
    // ConvertInitialBom: a leading U+FEFF is part of the engine's text; left out, the decoder
    // would drop it silently.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    QString text =
        decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (decoder.hasError()) {
        throw FormatException(QStringLiteral("Invalid UTF-8 text."));
    }
    return text;
}

QString decodeUtf8Strict(const char* text) {
    return text ? decodeUtf8Strict(std::string_view(text)) : QString();
}

}  // namespace vesk::core
