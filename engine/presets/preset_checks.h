// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Whether a preset can be used with the catalogue's drivers. Each check answers "" when it can,
// otherwise the first reason it cannot, in a sentence the operator can act on.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "presets/preset_types.h"

namespace vesk::engine {

class DriverCatalog;
struct DriverProfile;

// Whether a path names a profile of the ICC library.
using IccKnown = std::function<bool(const std::string& path)>;

std::string inkProblem(const InkPreset& ink, const DriverCatalog& catalog,
                       const IccKnown& iccKnown);
// Against the driver of the printer that owns the quality.
std::string qualityProblem(const QualityPreset& quality, const DriverProfile& driver);
// Against the printer's driver; locked channels must keep the driver's ink.
std::string printerProblem(const PrinterPreset& printer, const DriverProfile& driver);

// What a name being saved must not hold beyond the checks above: the C1 controls and the line
// and paragraph separators. Stored presets that hold them stay offered.
std::string newNameProblem(const std::string& name, std::string_view what);

// A host name or address to open a raw TCP connection to, and its port.
bool validTcpEndpoint(const std::string& host, int32_t port);
std::string trimmed(const std::string& text);

}  // namespace vesk::engine
