// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

// What Home's cards share in how they are painted.

#include <QPainterPath>

#include "widgets/text_label.h"

namespace vesk::home {

// Fills a card's rounded plate and answers its shape, to clip what the card draws inside.
QPainterPath paintCardPlate(QPainter& painter, const QRect& rect, qreal radius);
// Over what the card drew: the hover or press layer (opacity 0 for none), then the edge, or the
// focus ring when `focused`.
void paintCardFinish(QPainter& painter, const QPainterPath& shape, qreal stateOpacity,
                     bool focused);

}  // namespace vesk::home
