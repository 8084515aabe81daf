// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The values a choice setting of RipPrintSettings (and of a printer preset) may hold, named once.
// The engine compares them with its std::string settings and the application with its QString
// record, so a misspelt value is a compile error rather than a setting that silently never
// matches. The texts are the ones stored in files and carried over the C interface.
#pragma once

namespace rip_choice {

// layoutRepeatMode
inline constexpr char kSingle[] = "single";
inline constexpr char kArray[] = "array";
inline constexpr char kFill[] = "fill";

// printContentMode
inline constexpr char kWhiteAndColor[] = "WhiteAndColor";
inline constexpr char kWhiteOnly[] = "WhiteOnly";
inline constexpr char kColorOnly[] = "ColorOnly";

// whitePlateMode (a printer preset's white mode)
inline constexpr char kAnyColoredPixel[] = "AnyColoredPixel";
inline constexpr char kFillAll[] = "FillAll";
inline constexpr char kGradientNegative[] = "GradientNegative";
inline constexpr char kGradientPositive[] = "GradientPositive";

// layerOrder and effectiveLayerOrder
inline constexpr char kWhiteOverColor[] = "WhiteOverColor";
inline constexpr char kWhiteUnderColor[] = "WhiteUnderColor";

}  // namespace rip_choice
