// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The values of RipPresetEditorDraft that travel one for one between the engine's presets, the
// draft and the application's records, declared once for each kind of preset: the engine's
// preset ↔ draft copies and the bridge's draft ↔ record copies are all made from these lists.
// Each list takes
//   X(kind, name, engine)
//     kind    the C type of the slot: Text (char*), Flag (bool), Int (int32_t), Real (double)
//     name    the slot of the draft, and the field of the application's records
//     engine  the field of the engine's preset
// What a kind carries besides (identity, arrays, values the engine takes from the driver) is
// copied by hand at each site.
#pragma once

#define RIP_PRINTER_DRAFT_VALUES(X)                                    \
    X(Real, defaultPageWidthMm, defaultPageWidthMM)                    \
    X(Real, defaultPageHeightMm, defaultPageHeightMM)                  \
    X(Real, maxPageWidthMm, maxPageWidthMM)                            \
    X(Text, defaultQualityId, defaultQualityId)                        \
    X(Text, inputSlot, inputSlot)                                      \
    X(Text, mediaType, mediaType)                                      \
    X(Text, extraOption, extraOption)                                  \
    X(Text, whiteMode, whiteMode)                                      \
    X(Flag, mirrorHorizontal, mirrorHorizontal)                        \
    X(Flag, removeWhiteBackground, removeWhiteBackground)              \
    X(Int, whiteBackgroundThreshold, whiteBackgroundThreshold)         \
    X(Int, autoHeadCleanWhiteAreaMM2, autoHeadCleanWhiteAreaMM2)       \
    X(Text, layerOrder, layerOrder)                                    \
    X(Flag, allowAutoMirrorByLayerOrder, allowAutoMirrorByLayerOrder)  \
    X(Text, preferredResolution, preferredResolution)                  \
    X(Text, tcpHost, tcpHost)                                          \
    X(Int, tcpPort, tcpPort)

#define RIP_INK_DRAFT_VALUES(X)  \
    X(Text, brand, brand)        \
    X(Text, inkType, inkType)    \
    X(Real, whiteChokeMM, whiteChokeMM)

// One RipInkCalibrationDraft row.
#define RIP_INK_CALIBRATION_VALUES(X)                        \
    X(Text, driverId, driverId)                              \
    X(Text, resolution, resolution)                          \
    X(Text, iccPath, iccPath)                                \
    X(Real, colorDensity, colorDensity)                      \
    X(Real, whiteDensity, whiteDensity)                      \
    X(Real, cyanDensity, cyanDensity)                        \
    X(Real, magentaDensity, magentaDensity)                  \
    X(Real, yellowDensity, yellowDensity)                    \
    X(Real, blackDensity, blackDensity)                      \
    X(Real, brightness, brightness)                          \
    X(Real, contrast, contrast)                              \
    X(Real, saturation, saturation)                          \
    X(Real, gamma, gamma)                                    \
    X(Text, renderingIntent, renderingIntent)                \
    X(Flag, blackPointCompensation, blackPointCompensation)

#define RIP_QUALITY_DRAFT_VALUES(X)   \
    X(Text, resolution, resolution)   \
    X(Text, dither, dither)           \
    X(Text, weave, weave)             \
    X(Real, feather, feather)         \
    X(Flag, bidirectionalPrinting, bidirectional)
