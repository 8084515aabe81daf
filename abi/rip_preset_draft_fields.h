// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The values of RipPresetEditorDraft that travel one for one between the engine's presets, the
// draft and the application's records, declared once for each kind of preset: the engine's
// preset ↔ draft copies and the bridge's draft ↔ record copies are all made from these lists.
// Each list takes
//   X(kind, name, engine, bounds)
//     kind    the C type of the slot: Text (char*), Flag (bool), Int (int32_t), Real (double)
//     name    the slot of the draft, and the field of the application's records
//     engine  the field of the engine's preset
//     bounds  the print setting whose bounds the value has (it becomes that setting on a page),
//             or Any (abi/rip_field_bounds.h)
// What a kind carries besides (identity, arrays, values the engine takes from the driver) is
// copied by hand at each site.
#pragma once

#define RIP_PRINTER_DRAFT_VALUES(X)                                                         \
    X(Real, defaultPageWidthMm, defaultPageWidthMM, Any)                                    \
    X(Real, defaultPageHeightMm, defaultPageHeightMM, Any)                                  \
    X(Real, maxPageWidthMm, maxPageWidthMM, Any)                                            \
    X(Text, defaultQualityId, defaultQualityId, Any)                                        \
    X(Text, inputSlot, inputSlot, Any)                                                      \
    X(Text, mediaType, mediaType, Any)                                                      \
    X(Text, extraOption, extraOption, Any)                                                  \
    X(Text, whiteMode, whiteMode, Any)                                                      \
    X(Flag, mirrorHorizontal, mirrorHorizontal, Any)                                        \
    X(Flag, removeWhiteBackground, removeWhiteBackground, Any)                              \
    X(Int, whiteBackgroundThreshold, whiteBackgroundThreshold, whiteBackgroundThreshold)    \
    X(Int, autoHeadCleanWhiteAreaMM2, autoHeadCleanWhiteAreaMM2, autoHeadCleanWhiteAreaMM2) \
    X(Text, layerOrder, layerOrder, Any)                                                    \
    X(Flag, allowAutoMirrorByLayerOrder, allowAutoMirrorByLayerOrder, Any)                  \
    X(Text, preferredResolution, preferredResolution, Any)                                  \
    X(Text, tcpHost, tcpHost, Any)                                                          \
    X(Int, tcpPort, tcpPort, Any)

#define RIP_INK_DRAFT_VALUES(X)    \
    X(Text, brand, brand, Any)     \
    X(Text, inkType, inkType, Any) \
    X(Real, whiteChokeMM, whiteChokeMM, whiteChokeMM)

// One RipInkCalibrationDraft row: the (driver, resolution) it is for, then what it sets. The
// rendering intent is perceptual, relative_colorimetric, saturation or absolute_colorimetric.
#define RIP_INK_CALIBRATION_KEY(X)   \
    X(Text, driverId, driverId, Any) \
    X(Text, resolution, resolution, Any)
#define RIP_INK_CALIBRATION_SETTINGS(X)                     \
    X(Text, iccPath, iccPath, Any)                          \
    X(Real, colorDensity, colorDensity, colorDensity)       \
    X(Real, whiteDensity, whiteDensity, whiteDensity)       \
    X(Real, cyanDensity, cyanDensity, cyanDensity)          \
    X(Real, magentaDensity, magentaDensity, magentaDensity) \
    X(Real, yellowDensity, yellowDensity, yellowDensity)    \
    X(Real, blackDensity, blackDensity, blackDensity)       \
    X(Real, brightness, brightness, brightness)             \
    X(Real, contrast, contrast, contrast)                   \
    X(Real, saturation, saturation, saturation)             \
    X(Real, gamma, gamma, gamma)                            \
    X(Text, renderingIntent, renderingIntent, Any)          \
    X(Flag, blackPointCompensation, blackPointCompensation, Any)
#define RIP_INK_CALIBRATION_VALUES(X) RIP_INK_CALIBRATION_KEY(X) RIP_INK_CALIBRATION_SETTINGS(X)

#define RIP_QUALITY_DRAFT_VALUES(X)            \
    X(Text, resolution, resolution, Any)       \
    X(Text, dither, dither, Any)               \
    X(Text, weave, weave, Any)                 \
    X(Real, feather, feather, escIFeatherEdge) \
    X(Flag, bidirectionalPrinting, bidirectional, Any)
