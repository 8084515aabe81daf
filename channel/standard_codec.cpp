// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "channel/standard_codec.h"

#include <cstring>
#include <limits>

#include <QStringDecoder>
#include <QtEndian>

namespace vesk::channel::StandardCodec {

namespace {

// Turns nested QVariant values into bytes and back. A value is written as a one-byte tag followed
// by what it needs: eight bytes for a number, a 32-bit size before text, lists and maps, and
// nothing for null and booleans. Encoding recurses through encodeInto and encodeMap into one
// growing buffer; decoding moves a Reader over the same layout and requires that no bytes remain.
// Both directions count the nesting depth and report failure by throwing CodecError. The tag
// numbers are part of the format, so both directions must agree on them.
enum Tag : char {
    kNull = 0,
    kTrue = 1,
    kFalse = 2,
    kInt = 3,
    kDouble = 4,
    kString = 5,
    kList = 6,
    kMap = 7,
};

// Writes the number in little-endian order whatever the machine uses: the 32-bit value 3 becomes
// 03 00 00 00. Reader::raw is its counterpart.
template <typename T>
void appendRaw(QByteArray& out, T value) {
    const T little = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&little), sizeof little);
}

void appendSize(QByteArray& out, qsizetype size) {
    // Sizes travel as 32 bits, so a larger one would be cut off by the cast and no longer match
    // the data after it.
    if (size > std::numeric_limits<quint32>::max()) {
        throw CodecError("value too large to encode");
    }
    appendRaw(out, static_cast<quint32>(size));
}

// The size counts UTF-8 bytes, not characters: "é" is written as size 2 followed by C3 A9.
void appendText(QByteArray& out, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    appendSize(out, utf8.size());
    out.append(utf8);
}

// Declared early because encodeMap and encodeInto call each other.
void encodeInto(QByteArray& out, const QVariant& value, int depth);

// Serves both map types. A QVariantMap is written in key order, but a QVariantHash in its
// iteration order, so equal hashes need not give equal bytes.
template <typename Map>
void encodeMap(QByteArray& out, const Map& map, int depth) {
    out.append(kMap);
    appendSize(out, map.size());
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        appendText(out, it.key());
        encodeInto(out, it.value(), depth + 1);
    }
}

void encodeInto(QByteArray& out, const QVariant& value, int depth) {
    // The outermost value has depth 0, so a number inside 64 nested lists is still accepted and
    // one inside 65 is refused.
    if (depth > kMaxDepth) {
        throw CodecError("value nested too deeply to encode");
    }
    switch (value.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            out.append(kNull);
            return;
        case QMetaType::Bool:
            out.append(value.toBool() ? kTrue : kFalse);
            return;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::SChar:
        case QMetaType::UChar:
            out.append(kInt);
            // Each type listed above fits a signed 64-bit integer, so no range check is needed
            // here.
            appendRaw(out, static_cast<qint64>(value.toLongLong()));
            return;
        case QMetaType::ULong:
        case QMetaType::ULongLong: {
            const qulonglong unsignedValue = value.toULongLong();
            // Anything above 9223372036854775807 would turn negative in the cast below, so it is
            // refused.
            if (unsignedValue > static_cast<qulonglong>(std::numeric_limits<qint64>::max())) {
                throw CodecError("integer does not fit 64 bits signed");
            }
            out.append(kInt);
            appendRaw(out, static_cast<qint64>(unsignedValue));
            return;
        }
        case QMetaType::Float:
        case QMetaType::Double: {
            out.append(kDouble);
            const double number = value.toDouble();
            // The bit pattern is carried as an integer, so the byte order can be changed without
            // touching the number: 1.0 is 3FF0000000000000 and its last written byte is 3F. A
            // float is widened first and comes back as a double.
            quint64 bits = 0;
            std::memcpy(&bits, &number, sizeof bits);
            appendRaw(out, bits);
            return;
        }
        case QMetaType::QString:
            out.append(kString);
            appendText(out, value.toString());
            return;
        case QMetaType::QStringList:
        case QMetaType::QVariantList: {
            // A string list is written as an ordinary list, so it comes back as a QVariantList of
            // strings.
            const QVariantList list = value.toList();
            out.append(kList);
            appendSize(out, list.size());
            for (const QVariant& item : list) {
                encodeInto(out, item, depth + 1);
            }
            return;
        }
        case QMetaType::QVariantMap:
            encodeMap(out, value.toMap(), depth);
            return;
        case QMetaType::QVariantHash:
            encodeMap(out, value.toHash(), depth);
            return;
        default:
            throw CodecError(std::string("cannot encode a value of type ") +
                             (value.typeName() ? value.typeName() : "?"));
    }
}

// A cursor over bytes it does not own; the byte array must outlive it unchanged. Reads go through
// take(), which is where the bounds are checked.
class Reader {
public:
    explicit Reader(const QByteArray& bytes) : _data(bytes.constData()), _left(bytes.size()) {}

    QVariant value(int depth) {
        // Limits the recursion by the depth rather than by the input, so deeply nested bytes
        // cannot exhaust the stack.
        if (depth > kMaxDepth) {
            throw CodecError("encoded value nested too deeply");
        }
        switch (byte()) {
            case kNull:
                return {};
            case kTrue:
                return true;
            case kFalse:
                return false;
            case kInt:
                return static_cast<qlonglong>(raw<qint64>());
            case kDouble: {
                const quint64 bits = raw<quint64>();
                double number = 0;
                std::memcpy(&number, &bits, sizeof number);
                return number;
            }
            case kString:
                return text();
            case kList: {
                const quint32 count = size();
                QVariantList list;
                // Each item takes at least one byte, so a count beyond what is left is a lie.
                list.reserve(static_cast<qsizetype>(qMin<qint64>(count, _left)));
                // A count larger than the data ends with an exception from take() once the bytes
                // run out.
                for (quint32 i = 0; i < count; ++i) {
                    list.append(value(depth + 1));
                }
                return list;
            }
            case kMap: {
                const quint32 count = size();
                QVariantMap map;
                for (quint32 i = 0; i < count; ++i) {
                    // Read in a statement of its own because the key's bytes come before the
                    // value's, and the order in which call arguments are evaluated is not fixed.
                    // If a key occurs twice, the later value replaces the earlier.
                    QString key = text();
                    map.insert(key, value(depth + 1));
                }
                return map;
            }
            default:
                throw CodecError("unknown tag in encoded value");
        }
    }

    bool atEnd() const { return _left == 0; }

private:
    // Returns the start of the next count bytes and moves past them. The check comes before the
    // move, and the 64-bit count holds any 32-bit size without turning negative.
    const char* take(qint64 count) {
        if (count > _left) {
            throw CodecError("encoded value ends early");
        }
        const char* at = _data;
        _data += count;
        _left -= count;
        return at;
    }

    char byte() { return *take(1); }

    template <typename T>
    T raw() {
        T little;
        // Copied rather than read through a cast pointer, since the position in the buffer may not
        // be aligned for T.
        std::memcpy(&little, take(sizeof little), sizeof little);
        return qFromLittleEndian(little);
    }

    quint32 size() { return raw<quint32>(); }

    QString text() {
        const quint32 length = size();
        const char* at = take(length);
        // Stateless makes a character cut off at the end an error instead of something kept for a
        // next call.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // The conversion happens on assignment to a QString, so hasError() below is meaningful
        // only after this line.
        QString decoded = decoder(QByteArrayView(at, length));
        if (decoder.hasError()) {
            throw CodecError("encoded text is not UTF-8");
        }
        return decoded;
    }

    const char* _data;
    qint64 _left;
};

}  // namespace

// The list [true, 5] takes 15 bytes: the list tag, four bytes of count, one tag for true, then a
// tag and eight bytes for 5. On an exception the partly filled buffer is discarded.
QByteArray encode(const QVariant& value) {
    QByteArray out;
    encodeInto(out, value, 0);
    return out;
}

QVariant decode(const QByteArray& bytes) {
    Reader reader(bytes);
    QVariant value = reader.value(0);
    // One value must use up the whole input. Empty input has already failed at reading the first
    // tag.
    if (!reader.atEnd()) {
        throw CodecError("bytes left over after the encoded value");
    }
    return value;
}

}  // namespace vesk::channel::StandardCodec
