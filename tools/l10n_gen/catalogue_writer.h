// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QString>

namespace vesk::tools {

class Catalogue;

// Writes the catalogue as C++: a header declaring the catalogue classes with one member per key,
// and a source holding every text once in a pool with one index table per locale.
class CatalogueWriter {
public:
    explicit CatalogueWriter(const Catalogue& catalogue) : _catalogue(catalogue) {}

    QString header() const;
    QString source() const;

    // A C++ UTF-16 string literal; non-ASCII characters as universal character names, so the
    // generated files are plain ASCII.
    static QString literal(const QString& text);

private:
    const Catalogue& _catalogue;
};

}  // namespace vesk::tools
