// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "channel/standard_codec.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include <QDateTime>
#include <QPoint>

using vesk::channel::CodecError;
namespace StandardCodec = vesk::channel::StandardCodec;

namespace {

// Puts QVariants through StandardCodec in both directions: values that must come back in their
// decoded kind, values encode must refuse, and hand-built bytes decode must refuse. Two helpers
// make the inputs. nested wraps the number 1 in as many one-element lists as asked, so nested(2)
// is [[1]], and bytes turns integers into raw bytes. The depth limit is tested on both sides:
// kMaxDepth lists must survive the round trip, while one more must raise CodecError.
QVariant nested(int depth) {
    QVariant value = 1;
    for (int i = 0; i < depth; ++i) {
        value = QVariantList{value};
    }
    return value;
}

// The cast keeps the low eight bits, so char(0xff), which arrives here as -1 where char is signed,
// still becomes the byte ff.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) {
        out.append(static_cast<char>(v));
    }
    return out;
}

}  // namespace

TEST(StandardCodecTest, ValuesSurviveTheRoundTripWithTheirKinds) {
    struct Case {
        QVariant in;
        QVariant out;  // what decoding gives: the one type of each kind
    };
    const QVariantMap map{{"title", "File"}, {"enabled", true}, {"items", QVariantMap{{"n", 1}}}};
    // in and out differ where several types share one decoded kind: integers come back as
    // qlonglong, float as double, QStringList as QVariantList and QVariantHash as QVariantMap.
    const Case cases[] = {
        {QVariant(), QVariant()},
        {QVariant::fromValue(nullptr), QVariant()},
        {true, true},
        {false, false},
        {0, qlonglong(0)},
        {-1, qlonglong(-1)},
        {std::numeric_limits<qlonglong>::max(), std::numeric_limits<qlonglong>::max()},
        {std::numeric_limits<qlonglong>::min(), std::numeric_limits<qlonglong>::min()},
        {quint32(4000000000u), qlonglong(4000000000)},
        {1.5, 1.5},
        {1.5f, 1.5},
        {-0.0, -0.0},
        {QString(), QString("")},
        {QString::fromUtf8("Proj\xc3\xa9kt \xf0\x9f\x96\xa8 & co"),
         QString::fromUtf8("Proj\xc3\xa9kt \xf0\x9f\x96\xa8 & co")},
        {QStringList{"a", "b"}, QVariantList{"a", "b"}},
        {QVariantList{1, QVariantList{}, QVariant()},
         QVariantList{qlonglong(1), QVariantList{}, QVariant()}},
        {QVariantHash{{"k", "v"}}, QVariantMap{{"k", "v"}}},
        {map,
         QVariantMap{
             {"title", "File"}, {"enabled", true}, {"items", QVariantMap{{"n", qlonglong(1)}}}}},
        {nested(StandardCodec::kMaxDepth), nested(StandardCodec::kMaxDepth)},
    };
    for (const Case& c : cases) {
        const QVariant decoded = StandardCodec::decode(StandardCodec::encode(c.in));
        // The type is compared on its own because QVariant equality converts between numeric
        // types: int 1 equals qlonglong 1, so the next check alone would let a wrong kind through.
        EXPECT_EQ(decoded.typeId(), c.out.typeId()) << c.in.typeName();
        EXPECT_EQ(decoded, c.out) << c.in.typeName();
    }
    // Equal compares -0.0 and 0.0 alike; the sign must survive too.
    EXPECT_TRUE(std::signbit(StandardCodec::decode(StandardCodec::encode(-0.0)).toDouble()));
}

TEST(StandardCodecTest, RefusesWhatItCannotCarry) {
    // The largest qulonglong does not fit a signed 64-bit integer, unlike the quint32 above. The
    // QPoint sits inside a list to show that elements are checked too.
    const QVariant cases[] = {
        QDateTime::currentDateTime(),
        QByteArray("raw"),
        QVariantList{QVariant::fromValue(QPoint(1, 2))},
        std::numeric_limits<qulonglong>::max(),
        nested(StandardCodec::kMaxDepth + 1),
    };
    for (const QVariant& value : cases) {
        EXPECT_THROW(StandardCodec::encode(value), CodecError) << value.typeName();
    }
}

TEST(StandardCodecTest, RefusesMalformedBytes) {
    QByteArray tooDeep;
    // With <= the loop adds kMaxDepth + 1 list headers, one past the limit.
    for (int i = 0; i <= StandardCodec::kMaxDepth; ++i) {
        tooDeep += bytes({6, 1, 0, 0, 0});
    }
    tooDeep += bytes({0});
    const QByteArray cases[] = {
        {},
        bytes({9}),                               // unknown tag
        bytes({3, 1, 2, 3}),                      // int cut short
        bytes({5, 4, 0, 0, 0, 'a'}),              // text longer than the bytes
        bytes({5, 2, 0, 0, 0, char(0xc3), '('}),  // not UTF-8
        bytes({1, 1}),                            // bytes after the value
        bytes({6, char(0xff), char(0xff), char(0xff),
               char(0xff)}),                 // a list that lies about its size
        bytes({7, 1, 0, 0, 0, 1, 0, 0, 0}),  // map key cut short
        tooDeep,
    };
    for (const QByteArray& malformed : cases) {
        EXPECT_THROW(StandardCodec::decode(malformed), CodecError) << malformed.toHex().constData();
    }
}
