// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <stdexcept>

#include <QByteArray>
#include <QVariant>

#include "channel/channel_export.h"

namespace vesk::channel {

// A value that cannot be encoded, or bytes that are not a well-formed encoding.
class VESK_CHANNEL_EXPORT CodecError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The one encoding of values that cross a channel: null, bool, 64-bit int, double, text, list
// and text-keyed map, nested. Everything crosses as bytes, so neither side ever holds an
// object of the other.
//
// Encoded from: an invalid QVariant or nullptr (null); bool; any integer type that fits 64 bits
// signed; float and double; QString; QVariantList and QStringList; QVariantMap and QVariantHash.
// Decoded into: QVariant() for null, bool, qlonglong, double, QString, QVariantList, QVariantMap.
namespace StandardCodec {

VESK_CHANNEL_EXPORT QByteArray encode(const QVariant& value);
VESK_CHANNEL_EXPORT QVariant decode(const QByteArray& bytes);

// Nesting deeper than this is refused both ways.
inline constexpr int kMaxDepth = 64;

}  // namespace StandardCodec

}  // namespace vesk::channel
